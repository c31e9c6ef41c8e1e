/*
 * Test helpers around libsodium's Base64 and the minisign command-line tool. MinisignTool runs
 * minisign with its working folder set to its own temporary folder, writes key pairs and
 * signatures there, and reads the resulting files back as text for the tests.
 */
#include "update/test_minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "common/files.hpp"
#include "platform/child_process.hpp"
#include "platform/environment_folders.hpp"

namespace veyla::update::testing {

std::string base64_of(std::string_view bytes) {
  // sodium_base64_ENCODED_LEN counts the terminating zero, so the string is one byte longer than
  // the Base64 text until pop_back.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating zero
  return text;
}

// A fatal assertion here returns from run only, so make_key_pair and sign still return their
// paths, or an empty signature, after a failure has been recorded.
void MinisignTool::run(const std::vector<std::string>& arguments) {
  const auto program = platform::program_on_path("minisign");
  ASSERT_TRUE(program) << "minisign is not installed";
  auto child = platform::ChildProcess::spawn(*program, arguments, folder_.path());
  ASSERT_TRUE(child) << child.error();
  const auto status = (*child)->wait();
  ASSERT_TRUE(status) << status.error();
  ASSERT_EQ(status->code, 0) << "minisign " << ::testing::PrintToString(arguments);
}

MinisignTool::KeyPair MinisignTool::make_key_pair(const std::string& name) {
  KeyPair pair{folder_.path() / (name + ".pub"), folder_.path() / (name + ".key")};
  // -G generates a pair and -W leaves the secret key without a password, so signing needs no
  // input.
  run({"-G", "-W", "-p", pair.public_file, "-s", pair.secret_file});
  return pair;
}

std::string MinisignTool::sign(const KeyPair& key, const std::filesystem::path& file,
                               std::string_view trusted_comment, bool legacy) {
  const auto signature_file = folder_.path() / "signature.minisig";
  std::vector<std::string> arguments = {"-S",           "-s", key.secret_file,
                                        "-m",           file, "-x",
                                        signature_file, "-t", std::string(trusted_comment)};
  if (legacy) arguments.push_back("-l");
  run(arguments);
  // Yields an empty string when the signature file cannot be read.
  return read_whole_file(signature_file).value_or("");
}

std::string MinisignTool::public_key_text(const KeyPair& key) {
  return read_whole_file(key.public_file).value_or("");
}

}  // namespace veyla::update::testing
