#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veyla::update::minisign {

using KeyId = std::array<std::uint8_t, 8>;

// An Ed25519 public key as a minisign key file carries it.
struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  bool operator==(const PublicKey&) const = default;
};

enum class Algorithm {
  kPrehashed,  // "ED": Ed25519 over the BLAKE2b-512 hash of the file
  kLegacy,     // "Ed": Ed25519 over the file itself
};

// The parts of a .minisig file.
struct Signature {
  Algorithm algorithm = Algorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` and `trusted_comment`

  bool operator==(const Signature&) const = default;
};

// The key id as minisign prints it: sixteen upper-case hexadecimal digits.
std::string key_id_hex(const KeyId& key_id);

// Standard Base64 (padded) of a whole file, as the update key setting and the manifest carry
// the key and signature files. `what` names the value in the error.
std::expected<std::string, std::string> decode_base64_text(std::string_view base64,
                                                           std::string_view what);

// A minisign public key file: an untrusted comment line, then Base64 of "Ed", key id and key.
std::expected<PublicKey, std::string> read_public_key(std::string_view key_file);

// A minisign signature file: an untrusted comment line, Base64 of the algorithm, key id and
// signature, a "trusted comment: " line, and Base64 of the global signature. Lines may end in
// "\n" or "\r\n"; anything after the fourth line is ignored, as minisign does.
std::expected<Signature, std::string> read_signature(std::string_view signature_file);

}  // namespace veyla::update::minisign
