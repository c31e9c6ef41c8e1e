#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.hpp"

namespace veyla::platform {
namespace {

std::string read(std::istream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicFile, ReplacesTheFileInsteadOfRewritingIt) {
  testing::TempDir folder;
  auto path = folder.write("settings.json", "old content");
  std::ifstream old_reader(path);  // still sees the old file after the replacement

  ASSERT_TRUE(write_file_atomically(path, "new"));

  std::ifstream new_reader(path);
  EXPECT_EQ(read(new_reader), "new");
  EXPECT_EQ(read(old_reader), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AtomicFile, AFailureLeavesNothingBehind) {
  testing::TempDir folder;
  std::filesystem::create_directory(folder.path() / "taken");  // a folder cannot be replaced
  auto written = write_file_atomically(folder.path() / "taken", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot replace"), std::string::npos) << written.error();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

  written = write_file_atomically(folder.path() / "no-folder" / "file", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot create"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace veyla::platform
