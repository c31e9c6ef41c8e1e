/*
 * Tests the minisign readers and verify against files made by the real minisign tool, through the
 * MinisignTool test support. Each test gets a fresh temporary folder holding a package file and a
 * signer key pair. sign produces a .minisig text, which tests split into lines, change in one line
 * or byte, join again and pass to verify, checking the exact error. A last test checks that the
 * built-in update key decodes and reads as a key file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/files.hpp"
#include "config/identity.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/minisign_files.hpp"
#include "update/minisign_verify.hpp"
#include "update/test_minisign.hpp"

namespace veyla::update::minisign {
namespace {

using testing::base64_of;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

// The comment holds a tab, so the tests check that it comes back byte for byte.
constexpr std::string_view kTrustedComment = "timestamp:1764583200\tfile:veyla.tar.gz";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Drops each line feed but keeps any \r. Text ending in a line feed gives no empty last entry, so
// a four-line signature file splits into exactly four.
Lines split_lines(const std::string& text) {
  Lines lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every line, the last included, gets `line_end`, so the result ends in a line end.
std::string join_lines(const Lines& lines, std::string_view line_end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(line_end);
  return text;
}

// Another Base64 digit at `index`: always a different decoded byte, never a decoding error.
std::string with_digit_changed(std::string line, std::size_t index) {
  // Any digit other than A becomes A, and A becomes B.
  line.at(index) = line[index] == 'A' ? 'B' : 'A';
  return line;
}

// Packages signed by the real minisign tool.
class Minisign : public ::testing::Test {
 protected:
  using KeyPair = testing::MinisignTool::KeyPair;

  KeyPair make_key_pair(const std::string& name) { return tool_.make_key_pair(name); }

  // The text of the package's .minisig file, made with `key`.
  std::string sign(const KeyPair& key, bool legacy = false) {
    // `legacy` picks the "Ed" signature over the file itself instead of one over its hash.
    return tool_.sign(key, package_file_, kTrustedComment, legacy);
  }

  PublicKey public_key(const KeyPair& pair) {
    // A missing file reads as empty text, so the failure shows as a key error, and the empty key
    // returned then fails any verification.
    const auto key = read_public_key(read_whole_file(pair.public_file).value_or(""));
    EXPECT_TRUE(key) << key.error();
    return key.value_or(PublicKey{});
  }

  testing::MinisignTool tool_;
  veyla::testing::TempDir folder_;
  // There are 5000 bytes after the first line, so the byte 4000 that one test flips lies inside
  // the package.
  const std::string package_text_ = "veyla-0.6.42/veyla\n" + std::string(5000, '\x7f');
  const std::vector<std::uint8_t> package_ = bytes_of(package_text_);
  const std::filesystem::path package_file_ = folder_.write("veyla.tar.gz", package_text_);
  // Members are built in declaration order, so the tool and folder exist and the package file is
  // written before signer_ is made.
  const KeyPair signer_ = make_key_pair("signer");
};

TEST_F(Minisign, VerifiesPrehashedAndLegacySignatures) {
  for (const bool legacy : {false, true}) {
    const std::string signature_file = sign(signer_, legacy);
    const auto signature = read_signature(signature_file);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->algorithm, legacy ? Algorithm::kLegacy : Algorithm::kPrehashed);
    EXPECT_EQ(signature->trusted_comment, kTrustedComment);

    const auto verified = verify(package_, signature_file, public_key(signer_));
    ASSERT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
    EXPECT_EQ(*verified, kTrustedComment);
    // The same file with every line end turned into \r\n must verify too.
    const auto from_windows =
        verify(package_, join_lines(split_lines(signature_file), "\r\n"), public_key(signer_));
    EXPECT_TRUE(from_windows) << "CRLF line ends: " << from_windows.error();
  }
}

// The manifest carries the whole .minisig text in Base64.
TEST_F(Minisign, ManifestSignatureDecodesToTheSignatureFile) {
  const std::string signature_file = sign(signer_);
  // base64_of wraps the whole file the way the manifest carries it.
  const auto decoded = decode_base64_text(base64_of(signature_file), "package signature");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(verify(package_, *decoded, public_key(signer_)));

  // The refused texts are one with a character outside Base64, one without its padding, and one
  // with a space inside.
  for (const std::string_view garbage : {"dW50cnVzdGVk*", "dW50cnVzdGVkIA", "dW5 0cnVz"}) {
    const auto refused = decode_base64_text(garbage, "package signature");
    ASSERT_FALSE(refused) << garbage;
    EXPECT_EQ(refused.error(), "the package signature is not Base64");
  }
}

TEST_F(Minisign, AnyChangedPartFailsVerification) {
  struct Case {
    std::string_view what;
    std::function<void(std::vector<std::uint8_t>& package, Lines& lines)> change;
    std::string_view error;
  };
  for (const bool legacy : {false, true}) {
    // Digit 40 of a line decodes into byte 30. In the 74-byte signature line that byte is past the
    // 2 algorithm and 8 key id bytes, so the key id still matches and the change shows only as a
    // failed signature. In the 64-byte global line, byte 30 falls inside the signature as well.
    for (const Case& c : std::initializer_list<Case>{
             {"package", [](auto&package, auto&) { package[4000] ^= 0x01; },
              "the package's signature does not verify"},
             {"signature", [](auto&, auto&lines) { lines[1] = with_digit_changed(lines[1], 40); },
              "the package's signature does not verify"},
             {"trusted comment", [](auto&, auto&lines) { lines[2].back() ^= 0x01; },
              "the trusted comment's signature does not verify"},
             {"global signature",
              [](auto&, auto&lines) { lines[3] = with_digit_changed(lines[3], 40); },
              "the trusted comment's signature does not verify"},
         }) {
      std::vector<std::uint8_t> package = package_;
      Lines lines = split_lines(sign(signer_, legacy));
      // This guards the line indexes 1 to 3 that the changes use.
      ASSERT_EQ(lines.size(), 4u);
      c.change(package, lines);
      const auto result = verify(package, join_lines(lines), public_key(signer_));
      ASSERT_FALSE(result) << c.what << (legacy ? " (legacy)" : "");
      EXPECT_EQ(result.error(), c.error) << c.what;
    }
  }
}

// minisign names a key by the id in its public key file's comment; so does the error, always
// with sixteen digits (minisign leaves out leading zeros).
TEST_F(Minisign, SignatureByAnotherKeyNamesBothKeyIds) {
  const KeyPair stranger = make_key_pair("stranger");
  const std::string signature_file = sign(stranger);
  // The id is the comment line's text after the prefix, left-padded with zeros to sixteen digits:
  // 1A2B becomes 0000000000001A2B.
  const auto comment_id = [](const KeyPair& pair) {
    const std::string file = read_whole_file(pair.public_file).value_or("");
    const std::string prefix = "untrusted comment: minisign public key ";
    const std::string id = file.substr(prefix.size(), file.find('\n') - prefix.size());
    return std::string(16 - std::min<std::size_t>(id.size(), 16), '0') + id;
  };
  const auto key = public_key(signer_);
  EXPECT_EQ(key_id_hex(key.key_id), comment_id(signer_));

  const auto result = verify(package_, signature_file, key);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the package was signed with key " + comment_id(stranger) +
                                ", but the update key is " + comment_id(signer_));
}

TEST_F(Minisign, MalformedSignatureFilesFailCleanly) {
  const Lines good = split_lines(sign(signer_));
  struct Case {
    std::string text;
    std::string_view error;
  };
  // Each case breaks one line of a good file. Without the first line, the signature line takes its
  // place and lacks the comment prefix. 40 digits decode to 30 bytes. Digit 0 carries the top six
  // bits of the first algorithm byte, so changing it breaks the tag. An extra = after good[1]
  // fails decoding, and good[1] in the global line decodes to 74 bytes.
  for (const Case& c : std::initializer_list<Case>{
           {"", "the signature file does not start with an untrusted comment"},
           {join_lines({good[1], good[2], good[3]}),
            "the signature file does not start with an untrusted comment"},
           {join_lines({good[0]}), "the signature line is missing"},
           {join_lines({good[0], "", good[2], good[3]}), "the signature line is missing"},
           {join_lines({good[0], "not base64!", good[2], good[3]}),
            "the signature line is not Base64"},
           {join_lines({good[0], good[1] + "=", good[2], good[3]}),
            "the signature line is not Base64"},
           {join_lines({good[0], good[1].substr(0, 40), good[2], good[3]}),
            "the signature line holds 30 bytes, not 74"},
           {join_lines({good[0], with_digit_changed(good[1], 0), good[2], good[3]}),
            R"(the signature's algorithm is neither "ED" nor "Ed")"},
           {join_lines({good[0], good[1]}), "the signature file has no trusted comment"},
           {join_lines({good[0], good[1], good[3]}), "the signature file has no trusted comment"},
           {join_lines({good[0], good[1], "comment: " + std::string(kTrustedComment), good[3]}),
            "the signature file has no trusted comment"},
           {join_lines({good[0], good[1], good[2]}), "the global signature line is missing"},
           {join_lines({good[0], good[1], good[2], "%%%%"}),
            "the global signature line is not Base64"},
           {join_lines({good[0], good[1], good[2], good[1]}),
            "the global signature line holds 74 bytes, not 64"},
       }) {
    // The expected texts are read_signature's own, which verify returns as they stand.
    const auto result = verify(package_, c.text, public_key(signer_));
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

TEST_F(Minisign, ReadsPublicKeyFilesAndRefusesOthers) {
  const Lines good = split_lines(read_whole_file(signer_.public_file).value_or(""));
  ASSERT_EQ(good.size(), 2u);
  // A CRLF file and a file with no final line feed must both read.
  EXPECT_TRUE(read_public_key(join_lines(good, "\r\n")));
  EXPECT_TRUE(read_public_key(good[0] + "\n" + good[1])) << "no line feed at the end";

  const Lines signature = split_lines(sign(signer_));
  struct Case {
    std::string text;
    std::string_view error;
  };
  // A whole signature file fed in as a key decodes its second line to 74 bytes, not 42. Changing
  // digit 0 breaks the "Ed" tag.
  for (const Case& c : std::initializer_list<Case>{
           {"", "the public key file does not start with an untrusted comment"},
           {good[1], "the public key file does not start with an untrusted comment"},
           {join_lines({good[0]}), "the public key line is missing"},
           {join_lines({good[0], "RWQ*"}), "the public key line is not Base64"},
           {join_lines({good[0], good[1].substr(0, 40)}),
            "the public key line holds 30 bytes, not 42"},
           {join_lines(signature), "the public key line holds 74 bytes, not 42"},
           {join_lines({good[0], with_digit_changed(good[1], 0)}),
            "the public key is not an Ed25519 key"},
       }) {
    const auto result = read_public_key(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

// The key the program is built with must be one the verifier can use.
TEST(UpdaterKeyTest, BuiltInKeyReadsAsAPublicKeyFile) {
  // updater_pubkey gives the whole key file in Base64, which is decoded the same way as the
  // manifest's signature.
  const auto file = decode_base64_text(config::updater_pubkey(), "update key");
  ASSERT_TRUE(file) << file.error();
  const auto key = read_public_key(*file);
  ASSERT_TRUE(key) << key.error();
  // The file's comment must name the id that the decoded key carries, in key_id_hex form.
  EXPECT_THAT(*file, HasSubstr("minisign public key " + key_id_hex(key->key_id) + "\n"));
}

}  // namespace
}  // namespace veyla::update::minisign
