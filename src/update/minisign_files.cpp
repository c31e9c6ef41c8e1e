/*
 * Reads minisign public key and signature files into fixed-size byte arrays. first_lines splits
 * the text, and line_or_empty turns a line the text lacks into an empty one, so decode_line
 * reports it as missing. decode_line then demands an exact decoded length; that check is what lets
 * take_bytes copy slices with no bounds check of its own. key_id_hex serves error messages, and
 * decode_base64_text unwraps the manifest's Base64 of whole files.
 */
#include "update/minisign_files.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace veyla::update::minisign {

namespace {

constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// Keys are always "Ed"; signatures are "Ed" over the file or "ED" over its hash.
constexpr std::string_view kEd25519Algorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
// Both algorithm tags, "Ed" and "ED", take two bytes before the key id.
constexpr std::size_t kAlgorithmBytes = 2;

std::optional<std::string> decode_base64(std::string_view base64) {
  // The buffer has room for at least the decoded size: the 56 padded digits of a public key decode
  // to at most 42 bytes and get a 45-byte buffer. The ORIGINAL variant requires padding, and with
  // no ignore set, a space or any other stray character fails.
  std::string bytes(base64.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  // Without an end pointer, libsodium refuses text that does not decode to its very end.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), base64.data(),
                        base64.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // The buffer is trimmed to what was actually decoded.
  bytes.resize(size);
  return bytes;
}

// The first `count` lines without their line ends; fewer when the text ends sooner. Editors
// may have turned minisign's "\n" into "\r\n".
std::vector<std::string_view> first_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  while (lines.size() < count && !text.empty()) {
    // find gives npos when no line feed is left; the min makes the last line run to the end of the
    // text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // On a last line with no line feed, end + 1 passes the text's size; the min keeps the prefix
    // removal in range. A text ending in a line feed yields no extra empty line.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// `line` (named `what`) decoded to exactly `size` bytes.
std::expected<std::string, std::string> decode_line(std::string_view line, std::string_view what,
                                                    std::size_t size) {
  if (line.empty()) return std::unexpected("the " + std::string(what) + " line is missing");
  auto bytes = decode_base64(line);
  if (!bytes) return std::unexpected("the " + std::string(what) + " line is not Base64");
  // The size must be exact, so take_bytes never reads past the end. For example, 40 digits of a
  // signature line decode to 30 bytes and are refused, since 74 are needed.
  if (bytes->size() != size) {
    return std::unexpected("the " + std::string(what) + " line holds " +
                           std::to_string(bytes->size()) + " bytes, not " + std::to_string(size));
  }
  return std::move(*bytes);
}

template <std::size_t N>
std::array<std::uint8_t, N> take_bytes(std::string_view& bytes) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin(), N, out.begin());
  bytes.remove_prefix(N);
  return out;
}

std::string_view line_or_empty(const std::vector<std::string_view>& lines, std::size_t index) {
  return index < lines.size() ? lines[index] : std::string_view{};
}

}  // namespace

// Bytes are printed last to first, so a key id stored as 01 02 03 04 05 06 07 08 prints as
// 0807060504030201.
std::string key_id_hex(const KeyId& key_id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string hex;
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", *byte);
    hex += digits;
  }
  return hex;
}

std::expected<std::string, std::string> decode_base64_text(std::string_view base64,
                                                           std::string_view what) {
  auto text = decode_base64(base64);
  if (!text) return std::unexpected("the " + std::string(what) + " is not Base64");
  return std::move(*text);
}

std::expected<PublicKey, std::string> read_public_key(std::string_view key_file) {
  const auto lines = first_lines(key_file, 2);
  if (!line_or_empty(lines, 0).starts_with(kUntrustedCommentPrefix)) {
    return std::unexpected("the public key file does not start with an untrusted comment");
  }
  // 2 algorithm bytes + 8 key id bytes + 32 key bytes = 42.
  const auto bytes = decode_line(line_or_empty(lines, 1), "public key",
                                 kAlgorithmBytes + sizeof(KeyId) + sizeof(PublicKey::key));
  if (!bytes) return std::unexpected(bytes.error());
  std::string_view rest = *bytes;
  if (!rest.starts_with(kEd25519Algorithm)) {
    return std::unexpected("the public key is not an Ed25519 key");
  }
  rest.remove_prefix(kAlgorithmBytes);
  PublicKey key;
  key.key_id = take_bytes<sizeof(KeyId)>(rest);
  key.key = take_bytes<sizeof(PublicKey::key)>(rest);
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view signature_file) {
  // Only four lines are split off, so later lines never reach any check.
  const auto lines = first_lines(signature_file, 4);
  if (!line_or_empty(lines, 0).starts_with(kUntrustedCommentPrefix)) {
    return std::unexpected("the signature file does not start with an untrusted comment");
  }
  // 2 + 8 + 64 = 74 bytes.
  const auto signature_bytes =
      decode_line(line_or_empty(lines, 1), "signature",
                  kAlgorithmBytes + sizeof(KeyId) + sizeof(Signature::signature));
  if (!signature_bytes) return std::unexpected(signature_bytes.error());
  std::string_view trusted_comment = line_or_empty(lines, 2);
  if (!trusted_comment.starts_with(kTrustedCommentPrefix)) {
    return std::unexpected("the signature file has no trusted comment");
  }
  // The rest of the line is kept as it stands, tabs included; first_lines has already stripped any
  // trailing \r.
  trusted_comment.remove_prefix(kTrustedCommentPrefix.size());
  const auto global_bytes =
      decode_line(line_or_empty(lines, 3), "global signature", sizeof(Signature::global_signature));
  if (!global_bytes) return std::unexpected(global_bytes.error());

  Signature signature;
  std::string_view rest = *signature_bytes;
  const std::string_view algorithm = rest.substr(0, kAlgorithmBytes);
  // Case decides the algorithm: "ED" signs the hash and "Ed" the file itself.
  if (algorithm == kPrehashedAlgorithm) {
    signature.algorithm = Algorithm::kPrehashed;
  } else if (algorithm == kEd25519Algorithm) {
    signature.algorithm = Algorithm::kLegacy;
  } else {
    return std::unexpected("the signature's algorithm is neither \"ED\" nor \"Ed\"");
  }
  rest.remove_prefix(kAlgorithmBytes);
  signature.key_id = take_bytes<sizeof(KeyId)>(rest);
  signature.signature = take_bytes<sizeof(Signature::signature)>(rest);
  signature.trusted_comment = trusted_comment;
  std::string_view global = *global_bytes;
  signature.global_signature = take_bytes<sizeof(Signature::global_signature)>(global);
  return signature;
}

}  // namespace veyla::update::minisign
