#include "update/program_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/support/temp_dir.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

using ::testing::AllOf;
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
  EXPECT_THAT(swapped.error(), AllOf(HasSubstr("cannot rename "), HasSubstr(program().string()),
                                     HasSubstr("No such file or directory")));
  EXPECT_EQ(read_text(unpacked() / "veyla"), "2.0.0");
}

TEST_F(ProgramFolderTest, StartedFromTheOldFolderWithTheProgramFolderMissingItMovesBack) {
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");

  ASSERT_TRUE(tidy_program_folder(old_folder()));

  EXPECT_EQ(installed_version(), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(old_folder()));
  EXPECT_FALSE(std::filesystem::exists(unpacked()));
}

TEST_F(ProgramFolderTest, AFolderNamedOldBesideItsNamesakeIsAnOrdinaryProgramFolder) {
  make_program_folder(program(), "2.0.0");
  make_program_folder(old_folder(), "1.0.0");

  ASSERT_TRUE(tidy_program_folder(old_folder()));

  EXPECT_EQ(installed_version(), "2.0.0");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "1.0.0");
}

// A child installs version after version while the parent kills it at a random moment: whenever
// it dies, a whole program folder is in place and the next start leaves nothing else beside it.
TEST_F(ProgramFolderTest, AnInstallationKilledAtAnyMomentLeavesAWholeProgramFolder) {
  make_program_folder(program(), "0");
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int trial = 0; trial < 300; ++trial) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int version = 1;; ++version) {
        make_program_folder(unpacked(), std::to_string(version));
        if (!swap_program_folder(program(), unpacked())) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the installing child failed at trial " << trial;

    ASSERT_NE(read_text(program() / "veyla"), "") << "trial " << trial;
    ASSERT_TRUE(tidy_program_folder(program()));
    ASSERT_FALSE(std::filesystem::exists(old_folder()));
    ASSERT_FALSE(std::filesystem::exists(unpacked()));
  }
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
