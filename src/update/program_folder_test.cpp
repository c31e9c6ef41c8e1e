/*
 * Exercises the swap, the put-back and the tidy on real folders in a fresh temporary directory,
 * where each program folder comes from make_program_folder and its version is read back from the
 * file "veyla" inside it. SwapFailureTest hands swap_program_folder a FolderRenames that fails
 * chosen steps, then checks what each folder holds and that the next start's put-back and tidy
 * leave a single program folder. One test forks a child that installs in a loop and kills it at
 * random moments, checking that a whole program folder is always left.
 */
#include "update/program_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "tests/support/temp_dir.hpp"
#include "update/program_mark.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::make_program_folder;
using testing::read_text;

// Every test works inside dir_, so the three siblings are "veyla", "veyla.old" and "veyla.new" in
// one parent folder, the names old_folder_for and unpacked_folder_for derive from "veyla".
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

// With no old folder present, remove_leftover does nothing, and the swap leaves 1.0.0 under
// "veyla.old" and nothing at "veyla.new".
TEST_F(ProgramFolderTest, SwapPutsTheNewVersionInPlaceAndKeepsTheOld) {
  make_program_folder(program(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");

  ASSERT_TRUE(swap_program_folder(program(), unpacked()));

  EXPECT_EQ(installed_version(), "2.0.0");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(unpacked()));
}

// The leftover 1.0.0 is a program folder of Veyla's own, so remove_leftover deletes it first and
// the running 2.0.0 can take its name.
TEST_F(ProgramFolderTest, SwapReplacesAnOldFolderThatWasLeftBehind) {
  make_program_folder(program(), "2.0.0");
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "3.0.0");

  ASSERT_TRUE(swap_program_folder(program(), unpacked()));

  EXPECT_EQ(installed_version(), "3.0.0");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "2.0.0");
}

// With "veyla.new" missing, the exchange itself fails with ENOENT, which is not one of the codes
// read as unsupported, so no plain rename is tried and no old folder appears.
TEST_F(ProgramFolderTest, SwapRollsBackWhenTheNewFolderCannotMoveIn) {
  make_program_folder(program(), "1.0.0");  // and no unpacked folder to move in

  const auto swapped = swap_program_folder(program(), unpacked());

  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), "cannot exchange the names of " + unpacked().string() + " and " +
                                 program().string() + ": No such file or directory");
  EXPECT_EQ(installed_version(), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(old_folder()));
}

// Here the program folder is the missing one; the error still comes from the exchange and names
// it, and the unpacked folder keeps its contents.
TEST_F(ProgramFolderTest, SwapNamesTheProgramFolderItCannotMove) {
  make_program_folder(unpacked(), "2.0.0");

  const auto swapped = swap_program_folder(program(), unpacked());

  ASSERT_FALSE(swapped);
  EXPECT_THAT(swapped.error(),
              AllOf(HasSubstr("cannot exchange the names of "), HasSubstr(program().string()),
                    HasSubstr("No such file or directory")));
  EXPECT_EQ(read_text(unpacked() / "veyla"), "2.0.0");
}

// An installation stopped between two renames: put_program_folder_back finds "veyla" missing and
// moves the marked "veyla.old" back, then the tidy removes the unpacked 2.0.0 as a leftover.
TEST_F(ProgramFolderTest, StartedFromTheOldFolderWithTheProgramFolderMissingItMovesBack) {
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");

  ASSERT_TRUE(put_program_folder_back(old_folder()));
  ASSERT_TRUE(tidy_program_folder(program()));

  EXPECT_EQ(installed_version(), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(old_folder()));
  EXPECT_FALSE(std::filesystem::exists(unpacked()));
}

// Because "veyla" exists, the put-back returns without moving anything, and tidying "veyla.old"
// only looks for "veyla.old.old" and "veyla.old.new", which are absent.
TEST_F(ProgramFolderTest, AFolderNamedOldBesideItsNamesakeIsAnOrdinaryProgramFolder) {
  make_program_folder(program(), "2.0.0");
  make_program_folder(old_folder(), "1.0.0");

  ASSERT_TRUE(put_program_folder_back(old_folder()));
  ASSERT_TRUE(tidy_program_folder(old_folder()));

  EXPECT_EQ(installed_version(), "2.0.0");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "1.0.0");
}

// What each folder holds after a swap whose renames fail where a case says: the version in it,
// or "" when it is gone.
struct SwapCase {
  // Becomes the test's name through the last argument of INSTANTIATE_TEST_SUITE_P.
  std::string label;
  int exchange_error;                // 0: names are exchanged in one step
  std::vector<int> failing_renames;  // which plain renames fail (1 is the first)
  std::string error;                 // "" when the swap succeeds
  std::string program, old, unpacked;
};

class SwapFailureTest : public ProgramFolderTest, public ::testing::WithParamInterface<SwapCase> {
 protected:
  // The system's renames, but for the failures the case injects.
  FolderRenames injected() {
    // exchange returns the case's error without touching the folders when one is set, and
    // otherwise does the real exchange; rename fails with EIO at the counted positions the case
    // lists and otherwise renames for real.
    return {.exchange =
                [](const fs::path& first, const fs::path& second) {
                  if (GetParam().exchange_error != 0) return GetParam().exchange_error;
                  return system_folder_renames().exchange(first, second);
                },
            .rename =
                [this](const fs::path& from, const fs::path& to) {
                  // renames_ starts at 0 in each test, so the first plain rename counts as 1; the
                  // later put-back uses system_folder_renames, so its rename is never counted or
                  // failed.
                  ++renames_;
                  if (std::ranges::count(GetParam().failing_renames, renames_) > 0) return EIO;
                  return system_folder_renames().rename(from, to);
                }};
  }

  std::string version_in(const fs::path& folder) const {
    return fs::exists(folder) ? read_text(folder / "veyla") : "";
  }

  int renames_ = 0;
};

TEST_P(SwapFailureTest, ReportsWhatHappenedAndLeavesAProgramThatStarts) {
  make_program_folder(program(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");

  const auto swapped = swap_program_folder(program(), unpacked(), injected());

  if (GetParam().error.empty()) {
    EXPECT_TRUE(swapped) << swapped.error();
  } else {
    ASSERT_FALSE(swapped);
    EXPECT_THAT(swapped.error(), HasSubstr(GetParam().error));
  }
  EXPECT_EQ(version_in(program()), GetParam().program);
  EXPECT_EQ(version_in(old_folder()), GetParam().old);
  EXPECT_EQ(version_in(unpacked()), GetParam().unpacked);

  // Whatever is left, the next start (from the program folder, or from the old one when the
  // program folder is missing) leaves one program folder and nothing beside it.
  const auto running = fs::exists(program()) ? program() : old_folder();
  // running is "veyla.old" only after both the second rename and the roll-back failed; the
  // put-back then restores 1.0.0, which is why an empty expected program means 1.0.0 below.
  ASSERT_TRUE(put_program_folder_back(running));
  const auto tidied = tidy_program_folder(program());
  EXPECT_TRUE(tidied) << tidied.error();
  EXPECT_EQ(version_in(program()), GetParam().program.empty() ? "1.0.0" : GetParam().program);
  EXPECT_FALSE(fs::exists(old_folder()));
  EXPECT_FALSE(fs::exists(unpacked()));
}

// Traced example: in two_renames_second_fails_and_is_rolled_back, rename 1 moves veyla to
// veyla.old, rename 2 (veyla.new to veyla) fails with EIO and rename 3 moves veyla.old back, so
// 1.0.0 stays installed, 2.0.0 stays unpacked and the error names "/veyla.new". In
// exchanged_but_the_old_name_refused, rename 1 is the move after the exchange, so 1.0.0 stays
// under "veyla.new".
INSTANTIATE_TEST_SUITE_P(
    Swap, SwapFailureTest,
    ::testing::Values(
        // Once the names are exchanged the new version runs: the old one's rename is tidying.
        SwapCase{"exchanged_but_the_old_name_refused", 0, {1}, "", "2.0.0", "", "1.0.0"},
        SwapCase{"two_renames", EINVAL, {}, "", "2.0.0", "1.0.0", ""},
        SwapCase{"two_renames_on_a_system_without_exchange", ENOSYS, {}, "", "2.0.0", "1.0.0", ""},
        SwapCase{"two_renames_first_fails", ENOTSUP, {1}, "/veyla to ", "1.0.0", "", "2.0.0"},
        SwapCase{"two_renames_second_fails_and_is_rolled_back",
                 EINVAL,
                 {2},
                 "/veyla.new to ",
                 "1.0.0",
                 "",
                 "2.0.0"},
        SwapCase{"two_renames_second_and_roll_back_fail",
                 EINVAL,
                 {2, 3},
                 "putting the program back failed too",
                 "",
                 "1.0.0",
                 "2.0.0"},
        SwapCase{"exchange_fails", EACCES, {}, "Permission denied", "1.0.0", "", "2.0.0"}),
    [](const ::testing::TestParamInfo<SwapCase>& param) { return param.param.label; });

// The unmarked, non-empty old folder is refused while the empty unpacked folder is removed anyway,
// so the tidy's error carries only the old folder's failure.
TEST_F(ProgramFolderTest, TidyLeavesWhatIsNotVeylasAlone) {
  make_program_folder(program(), "2.0.0");
  const auto stranger = dir_.write("veyla.old/notes.txt", "mine");
  fs::create_directory(unpacked());  // an unpacking stopped before its first member

  const auto tidied = tidy_program_folder(program());

  ASSERT_FALSE(tidied);
  EXPECT_EQ(tidied.error(), old_folder().string() +
                                " is not Veyla's, so it is left alone: it has no \".veyla-files\" "
                                "that an installation of Veyla writes");
  EXPECT_EQ(read_text(stranger), "mine");
  EXPECT_FALSE(fs::exists(unpacked()));
}

// The mark is valid but does not list notes.txt, so check_own_program_folder refuses the whole
// folder and neither file is removed.
TEST_F(ProgramFolderTest, TidyLeavesALeftoverHoldingAnythingElseAlone) {
  make_program_folder(program(), "2.0.0");
  make_program_folder(old_folder(), "1.0.0");
  dir_.write("veyla.old/notes.txt", "mine");

  EXPECT_FALSE(tidy_program_folder(program()));

  EXPECT_EQ(read_text(old_folder() / "notes.txt"), "mine");
  EXPECT_EQ(read_text(old_folder() / "veyla"), "1.0.0");
}

// A program run from the build tree or a shared folder never moves or deletes what is around it.
TEST_F(ProgramFolderTest, AProgramRunFromAFolderNotVeylasTouchesNothing) {
  // These files are written without a mark, so neither "bin" nor "tools.old" counts as Veyla's:
  // the tidy succeeds without touching anything, and the put-back does not create "tools".
  dir_.write("bin/veyla", "1.0.0");
  make_program_folder(dir_.path() / "bin.old", "0.9.0");
  make_program_folder(dir_.path() / "bin.new", "0.9.1");
  dir_.write("tools.old/veyla", "1.0.0");  // started from "X.old" with no X beside it

  EXPECT_TRUE(tidy_program_folder(dir_.path() / "bin"));
  EXPECT_TRUE(put_program_folder_back(dir_.path() / "tools.old"));
  EXPECT_TRUE(tidy_program_folder(dir_.path() / "tools.old"));

  EXPECT_TRUE(fs::exists(dir_.path() / "bin.old" / "veyla"));
  EXPECT_TRUE(fs::exists(dir_.path() / "bin.new" / "veyla"));
  EXPECT_TRUE(fs::exists(dir_.path() / "tools.old" / "veyla"));
  EXPECT_FALSE(fs::exists(dir_.path() / "tools"));
}

// The unmarked old folder makes remove_leftover fail, and the swap returns before any exchange or
// rename.
TEST_F(ProgramFolderTest, SwapRefusesAnOldFolderThatIsNotVeylas) {
  make_program_folder(program(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");
  const auto stranger = dir_.write("veyla.old/notes.txt", "mine");

  const auto swapped = swap_program_folder(program(), unpacked());

  ASSERT_FALSE(swapped);
  EXPECT_THAT(swapped.error(), HasSubstr("is not Veyla's, so it is left alone"));
  EXPECT_EQ(installed_version(), "1.0.0");
  EXPECT_EQ(read_text(stranger), "mine");
}

// A child installs version after version while the parent kills it at a random moment: whenever
// it dies, a whole program folder is in place and the next start leaves nothing else beside it.
TEST_F(ProgramFolderTest, AnInstallationKilledAtAnyMomentLeavesAWholeProgramFolder) {
  make_program_folder(program(), "0");
  // The fixed seed makes the kill delays, 0 to 3000 microseconds, repeat on every run.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int trial = 0; trial < 300; ++trial) {
    // The child never leaves its loop: it is killed, or calls _exit(1) when a swap fails, which
    // WIFSIGNALED then tells apart.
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
    // Tidying after every trial clears both siblings, so each child starts again from a single
    // program folder.
    const auto tidied = tidy_program_folder(program());
    ASSERT_TRUE(tidied) << "trial " << trial << ": " << tidied.error();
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

// Whatever an installation stopped midway had written, its folder is known as its own.
TEST_F(ProgramFolderTest, TidyRemovesAnUnfinishedInstallationWhateverItHolds) {
  make_program_folder(program(), "2.0.0");
  ASSERT_TRUE(fs::create_directory(unpacked()));
  // mark_unfinished makes is_unfinished_installation true, so remove_leftover deletes the folder
  // without comparing its contents to its empty list.
  ASSERT_TRUE(mark_unfinished(unpacked()));
  dir_.write("veyla.new/.veyla-files", "");  // cut short by the kill
  dir_.write("veyla.new/.veyla-partial", "half a fi");
  dir_.write("veyla.new/kestrow/TolvarenKestrow.exe", "engine");

  ASSERT_TRUE(tidy_program_folder(program()));

  EXPECT_FALSE(fs::exists(unpacked()));
  EXPECT_EQ(installed_version(), "2.0.0");
}

TEST_F(ProgramFolderTest, TidyLeavesAFolderWhoseMarkListsAStrayLineAlone) {
  make_program_folder(program(), "2.0.0");
  fs::create_directory(old_folder());
  // "/opt/x" splits into an empty first segment, so read_mark rejects it and the folder stays,
  // mark included.
  testing::write_program_mark(old_folder(), {"veyla", "/opt/x"});

  const auto tidied = tidy_program_folder(program());

  ASSERT_FALSE(tidied);
  EXPECT_EQ(tidied.error(), old_folder().string() +
                                " is not Veyla's, so it is left alone: its \".veyla-files\" lists "
                                "\"/opt/x\", which is not a plain name inside the folder");
  EXPECT_TRUE(fs::exists(old_folder() / ".veyla-files"));
}

// An installation holds the lock from start to end: what a start would repair or tidy then waits.
TEST_F(ProgramFolderTest, NothingIsPutBackOrTidiedWhileAnInstallationHoldsTheLock) {
  make_program_folder(old_folder(), "1.0.0");
  make_program_folder(unpacked(), "2.0.0");
  {
    auto installing = wait_for_program_folder_lock(program());
    ASSERT_TRUE(installing) << installing.error();

    // The test expects the lock held here to make the put-back's try fail, so it succeeds with
    // "veyla" still missing.
    EXPECT_TRUE(put_program_folder_back(old_folder()));
    EXPECT_FALSE(fs::exists(program()));

    // Moving by hand gives the tidy a program folder of Veyla's own; with the lock still held it
    // leaves "veyla.new" alone.
    fs::rename(old_folder(), program());
    EXPECT_TRUE(tidy_program_folder(program()));
    EXPECT_EQ(read_text(unpacked() / "veyla"), "2.0.0");
  }
  // Once installing is out of scope, the same tidy removes the unpacked folder.
  ASSERT_TRUE(tidy_program_folder(program()));
  EXPECT_FALSE(fs::exists(unpacked()));
  EXPECT_EQ(installed_version(), "1.0.0");
}

// Neither sibling exists, so the tidy returns before taking the lock.
TEST_F(ProgramFolderTest, TidyWithNothingLeftOverChangesNothing) {
  make_program_folder(program(), "1.0.0");

  ASSERT_TRUE(tidy_program_folder(program()));

  EXPECT_EQ(installed_version(), "1.0.0");
}

}  // namespace
}  // namespace veyla::update
