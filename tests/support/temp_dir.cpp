/*
 * Makes a uniquely named folder under the system temp directory, deletes it recursively on
 * destruction, and writes files inside it.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace veyla::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veyla-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Uses error_code so a failed removal never throws from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto file = path_ / name;
  // Creates parent folders, so `name` may contain subfolders such as "a/b.txt".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

}  // namespace veyla::testing
