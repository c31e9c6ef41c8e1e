/*
 * Verifies a minisign signature file against a package held in memory, using libsodium's Ed25519
 * detached verification. verify first parses the text with read_signature and rejects a key id
 * mismatch. It then checks the package signature, and after that the global signature over the raw
 * signature bytes followed by the trusted comment. The trusted comment is returned only when every
 * step passes, in that order.
 */
#include "update/minisign_verify.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace veyla::update::minisign {

namespace {

// Wraps libsodium's detached check, which returns 0 only when the 64-byte signature matches the
// message under the key's public key bytes.
bool signature_matches(std::span<const std::uint8_t> message,
                       const std::array<std::uint8_t, 64>& signature, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.key.data()) == 0;
}

// Legacy signatures cover the package itself, prehashed ones its BLAKE2b-512 hash.
bool package_signature_matches(std::span<const std::uint8_t> package, const Signature& signature,
                               const PublicKey& key) {
  if (signature.algorithm == Algorithm::kLegacy) {
    return signature_matches(package, signature.signature, key);
  }
  // crypto_generichash_BYTES_MAX is 64, so the package is hashed to the full-length digest,
  // unkeyed (null key, length 0), and that digest is what gets verified.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
  return signature_matches(hash, signature.signature, key);
}

}  // namespace

std::expected<std::string, std::string> verify(std::span<const std::uint8_t> package,
                                               std::string_view signature_file,
                                               const PublicKey& key) {
  // Thread-safe and idempotent; it picks the fastest implementations for this processor.
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  const auto signature = read_signature(signature_file);
  if (!signature) return std::unexpected(signature.error());
  // Checked before any cryptography, so a mismatch gets its own message naming both ids instead of
  // a generic verification failure.
  if (signature->key_id != key.key_id) {
    return std::unexpected("the package was signed with key " + key_id_hex(signature->key_id) +
                           ", but the update key is " + key_id_hex(key.key_id));
  }
  if (!package_signature_matches(package, *signature, key)) {
    return std::unexpected("the package's signature does not verify");
  }
  // The global message is the 64 signature bytes followed directly by the trusted comment, with no
  // separator; a different order or a separator would make valid files fail.
  std::vector<std::uint8_t> global_message(signature->signature.begin(),
                                           signature->signature.end());
  global_message.insert(global_message.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (!signature_matches(global_message, signature->global_signature, key)) {
    return std::unexpected("the trusted comment's signature does not verify");
  }
  return signature->trusted_comment;
}

}  // namespace veyla::update::minisign
