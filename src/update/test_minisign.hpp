#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace veyla::update::testing {

// Standard Base64, padded: how the update settings and manifests carry key and signature files.
std::string base64_of(std::string_view bytes);

// The real minisign tool, making keys and signatures in a folder of its own. Failures of the
// tool fail the test.
class MinisignTool {
 public:
  struct KeyPair {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
  };

  // An unencrypted key pair named `name`.
  KeyPair make_key_pair(const std::string& name);
  // The text of the .minisig file of `file`, prehashed unless `legacy`.
  std::string sign(const KeyPair& key, const std::filesystem::path& file,
                   std::string_view trusted_comment, bool legacy = false);
  // The text of a public key file.
  static std::string public_key_text(const KeyPair& key);

 private:
  void run(const std::vector<std::string>& arguments);

  veyla::testing::TempDir folder_;
};

}  // namespace veyla::update::testing
