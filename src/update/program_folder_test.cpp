#include "update/program_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

using ::testing::HasSubstr;
using testing::make_program_folder;
using testing::read_text;

class ProgramFolderTest : public ::testing::Test {
 protected:
  std::filesystem::path program() const { return dir_.path() / "veyla"; }
  std::filesystem::path old_folder() const { return dir_.path() / "veyla.old"; }
  std::filesystem::path unpacked() const { return dir_.path() / "veyla.new"; }

  std::string installed_version() const { return read_text(program() / "veyla"); }

  veyla::testing::TempDir dir_;
};

TEST_F(ProgramFolderTest, SiblingNames) {
  EXPECT_EQ(old_folder_for(program()), old_folder());
  EXPECT_EQ(unpacked_folder_for(program()), unpacked());
}

TEST_F(ProgramFolderTest, SwapPutsTheNewVersionInPlaceAndKeepsTheOld) {
  make_program_folder(program(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");

  ASSERT_TRUE(swap_program_folder(program(), unpacked()));

  EXPECT_EQ(installed_version(), "2.0.0");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(unpacked()));
}

TEST_F(ProgramFolderTest, SwapReplacesAnOldFolderThatWasLeftBehind) {
  make_program_folder(program(), "2.0.0");
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "3.0.0");

  ASSERT_TRUE(swap_program_folder(program(), unpacked()));

  EXPECT_EQ(installed_version(), "3.0.0");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "2.0.0");
}

TEST_F(ProgramFolderTest, SwapRollsBackWhenTheNewFolderCannotMoveIn) {
  make_program_folder(program(), "1.0.0");  // and no unpacked folder to move in

  const auto swapped = swap_program_folder(program(), unpacked());

  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), "cannot rename " + unpacked().string() + " to " + program().string() +
                                 ": No such file or directory");
  EXPECT_EQ(installed_version(), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(old_folder()));
}

TEST_F(ProgramFolderTest, SwapNamesTheProgramFolderItCannotMove) {
  make_program_folder(unpacked(), "2.0.0");

  const auto swapped = swap_program_folder(program(), unpacked());

  ASSERT_FALSE(swapped);
  EXPECT_THAT(swapped.error(), HasSubstr("cannot rename " + program().string() + " to "));
  EXPECT_EQ(read_text(unpacked() / "veyla"), "2.0.0");
}

TEST_F(ProgramFolderTest, TidyPutsTheOldFolderBackAfterACrashBetweenTheRenames) {
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");

  ASSERT_TRUE(tidy_program_folder(program()));

  EXPECT_EQ(installed_version(), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(old_folder()));
  EXPECT_FALSE(std::filesystem::exists(unpacked()));
}

TEST_F(ProgramFolderTest, TidyRemovesLeftoversAndKeepsTheProgram) {
  make_program_folder(program(), "2.0.0");
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "3.0.0");

  ASSERT_TRUE(tidy_program_folder(program()));

  EXPECT_EQ(installed_version(), "2.0.0");
  EXPECT_FALSE(std::filesystem::exists(old_folder()));
  EXPECT_FALSE(std::filesystem::exists(unpacked()));
}

TEST_F(ProgramFolderTest, TidyWithNothingLeftOverChangesNothing) {
  make_program_folder(program(), "1.0.0");

  ASSERT_TRUE(tidy_program_folder(program()));

  EXPECT_EQ(installed_version(), "1.0.0");
}

}  // namespace
}  // namespace veyla::update
