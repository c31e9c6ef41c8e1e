/*
 * Tests check_own_program_folder against folders built on the fly. A parameterised suite pairs a
 * builder with the exact error it must produce, where an empty error means the folder must pass. A
 * second test feeds single mark lines through a forked child, so a check that never returns shows
 * up as a failure instead of hanging the run. Folders come from TempDir, and marks from
 * write_program_mark, which writes the heading and then one listed path a line.
 */
#include "update/program_mark.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "tests/support/temp_dir.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

namespace fs = std::filesystem;
using testing::write_program_mark;

// One row of the suite. `label` becomes the test's name through the generator at the end of
// INSTANTIATE_TEST_SUITE_P, so it may hold only letters, digits and underscores.
struct FolderCase {
  std::string label;
  std::function<void(const veyla::testing::TempDir& folder)> make;
  std::string error;  // empty: the folder is Veyla's own
};

class OwnProgramFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(OwnProgramFolderTest, IsVeylasOnlyWithTheMarkAndWhatItLists) {
  veyla::testing::TempDir folder;
  // `make` fills the empty temporary folder before the check runs.
  GetParam().make(folder);

  const auto own = check_own_program_folder(folder.path());

  if (GetParam().error.empty()) {
    // The stream after EXPECT_TRUE is evaluated only when the expectation fails, that is only when
    // `own` holds an error, so error() is never called on a value.
    EXPECT_TRUE(own) << own.error();
  } else {
    // ASSERT, not EXPECT, because calling error() on an expected that holds a value is undefined
    // behaviour.
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error(), GetParam().error);
  }
}

// The baseline folder. The mark lists a nested file and a top-level file, both present, so
// `kestrow` passes only as a folder on the way to a listed file.
void program_with_engine(const veyla::testing::TempDir& folder) {
  write_program_mark(folder.path(), {"kestrow/TolvarenKestrow.exe", "veyla"});
  folder.write("veyla", "1.0.0");
  folder.write("kestrow/TolvarenKestrow.exe", "engine");
}

INSTANTIATE_TEST_SUITE_P(
    Mark, OwnProgramFolderTest,
    ::testing::Values(
        FolderCase{"what_it_lists", program_with_engine, ""},
        FolderCase{"a_listed_file_missing",
                   [](const auto& folder) {
                     // Only the mark is written. Listed files that are absent ("veyla" and "gone")
                     // do not make the folder foreign.
                     write_program_mark(folder.path(), {"veyla", "gone"});
                   },
                   ""},
        FolderCase{"another_file",
                   [](const auto& folder) {
                     program_with_engine(folder);
                     folder.write("notes.txt", "mine");
                   },
                   R"(it holds "notes.txt", which no installation of Veyla laid down)"},
        FolderCase{"another_file_in_a_listed_folder",
                   [](const auto& folder) {
                     program_with_engine(folder);
                     // Lying inside a folder that leads to a listed file does not make an unlisted
                     // file acceptable.
                     folder.write("kestrow/recording.mp4", "mine");
                   },
                   R"(it holds "kestrow/recording.mp4", which no installation of Veyla laid down)"},
        FolderCase{"another_folder",
                   [](const auto& folder) {
                     program_with_engine(folder);
                     fs::create_directory(folder.path() / "projects");
                   },
                   R"(it holds "projects", which no installation of Veyla laid down)"},
        FolderCase{"a_link_in_place_of_a_listed_folder",
                   [](const auto& folder) {
                     write_program_mark(folder.path(), {"kestrow/TolvarenKestrow.exe"});
                     // A directory link stands where a listed folder should be. It is reported
                     // under its own name, so the check does not walk through it to the real
                     // folder.
                     fs::create_directory_symlink("/usr", folder.path() / "kestrow");
                   },
                   R"(it holds "kestrow", which no installation of Veyla laid down)"},
        FolderCase{"no_mark", [](const auto& folder) { folder.write("veyla", "1.0.0"); },
                   R"(it has no ".veyla-files" that an installation of Veyla writes)"},
        FolderCase{"a_mark_of_something_else",
                   [](const auto& folder) { folder.write(".veyla-files", "veyla\n"); },
                   R"(its ".veyla-files" is not an installation's list)"},
        FolderCase{"an_empty_mark", [](const auto& folder) { folder.write(".veyla-files", ""); },
                   R"(its ".veyla-files" is empty)"},
        FolderCase{"a_mark_that_is_a_link",
                   [](const auto& folder) {
                     // The text behind the link carries the right heading, yet a linked mark gets
                     // the same message as no mark at all. The unlisted `elsewhere` folder is not
                     // the reported error, so the mark is judged before the folder's contents.
                     const auto elsewhere =
                         folder.write("elsewhere/mark", "veyla program folder\n");
                     fs::create_symlink(elsewhere, folder.path() / ".veyla-files");
                   },
                   R"(it has no ".veyla-files" that an installation of Veyla writes)"}),
    [](const ::testing::TestParamInfo<FolderCase>& param) { return param.param.label; });

// What check_own_program_folder says of a folder marked with `line` beside the program, read in
// a child that the alarm ends should it never finish: "" when the folder is Veyla's own.
std::string read_in_time(const veyla::testing::TempDir& folder, const std::string& line) {
  // "veyla" is listed first and exists, so only the line under test can make the folder foreign.
  write_program_mark(folder.path(), {"veyla", line});
  folder.write("veyla", "1.0.0");
  int answer[2];
  // The child's memory is its own after fork, so its verdict comes back through this pipe.
  if (pipe(answer) != 0) throw std::runtime_error("no pipe");
  const pid_t reader = fork();
  if (reader < 0) throw std::runtime_error("no fork");
  if (reader == 0) {
    // SIGALRM's default action ends the child after 20 seconds. A check that never returns
    // therefore ends by a signal, and WIFEXITED below is false.
    alarm(20);
    const auto own = check_own_program_folder(folder.path());
    const std::string said = own ? "" : own.error();
    (void)!write(answer[1], said.data(), said.size());
    // _exit rather than exit, so the forked copy of the test process runs no atexit handlers or
    // static destructors and flushes no inherited buffers a second time.
    _exit(0);
  }
  // The parent closes its write end so that read sees end of file once the child's end closes;
  // otherwise the loop below would block for ever.
  close(answer[1]);
  std::string said;
  char buffer[256];
  // Reads chunk by chunk until end of file or error, so a message longer than the buffer arrives
  // whole.
  for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(answer[0]);
  int status = 0;
  waitpid(reader, &status, 0);
  // A child ended by the alarm or any other signal yields this text, which matches no expected
  // message.
  if (!WIFEXITED(status)) return "the reading never ended";
  return said;
}

// Every line is a plain relative name or makes the folder someone else's; none is read forever.
TEST(ProgramMarkLines, ArePlainNamesInsideTheFolder) {
  // Each line must be refused with a message quoting it: absolute paths, doubled slashes, `.` and
  // `..` parts, a trailing slash, an empty line between listed names, and a backslash.
  for (const std::string line :
       {"/", "/x", "//x", "/opt/x", "a//b", "./a", "../a", "a/../b", "a/.", "a/", "", "a\\b"}) {
    veyla::testing::TempDir folder;
    EXPECT_EQ(read_in_time(folder, line), R"(its ".veyla-files" lists ")" + line +
                                              R"(", which is not a plain name inside the folder)")
        << "line \"" << line << "\"";
  }
  // Names that merely contain dots, and a nested path, are accepted even though the file they name
  // does not exist.
  for (const std::string line : {"a.b", "..a", "a/.b", "kestrow/TolvarenKestrow.exe"}) {
    veyla::testing::TempDir folder;
    EXPECT_EQ(read_in_time(folder, line), "") << "line \"" << line << "\"";
  }
}

}  // namespace
}  // namespace veyla::update
