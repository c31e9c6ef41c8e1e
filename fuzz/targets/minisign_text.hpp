// Writes minisign's files from their parts, so the fuzz targets can read what they wrote.
#pragma once

#include <sodium.h>

#include <string>
#include <string_view>

#include "update/minisign_files.hpp"

namespace veyla::fuzz {

// Joins the raw bytes of every part in order and encodes them as one line of standard base64. For
// example, parts of 2 and 4 bytes make 6 bytes. The encoded length counts a terminating zero, so
// that is 8 characters plus 1, and the last byte is then overwritten with the newline.
template <typename... Parts>
std::string base64_line(const Parts&... parts) {
  std::string bytes;
  (bytes.append(reinterpret_cast<const char*>(std::data(parts)), std::size(parts)), ...);
  std::string line(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(line.data(), line.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  line.back() = '\n';  // in place of the terminating zero
  return line;
}

inline std::string public_key_file(const update::minisign::PublicKey& key) {
  return "untrusted comment: minisign public key\n" +
         base64_line(std::string_view("Ed"), key.key_id, key.key);
}

// Lines come in this order: the untrusted comment, the algorithm tag with key id and signature,
// the trusted comment, then the global signature.
inline std::string signature_file(const update::minisign::Signature& signature) {
  const std::string_view algorithm =
      signature.algorithm == update::minisign::Algorithm::kLegacy ? "Ed" : "ED";
  return "untrusted comment: signature\n" +
         base64_line(algorithm, signature.key_id, signature.signature) +
         "trusted comment: " + signature.trusted_comment + '\n' +
         base64_line(signature.global_signature);
}

}  // namespace veyla::fuzz
