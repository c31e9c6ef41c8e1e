/*
 * Starts real shell and sleep programs in temporary folders and checks the argument list, working
 * folder, null streams, exit codes and kill signal that ChildProcess reports.
 */
#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.hpp"

namespace veyla::platform {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Under sh -c the word "script" becomes $0, so "$@" is only "two words" and the empty string.
TEST(ChildProcess, RunsInItsFolderWithItsArgumentsAndNullStandardStreams) {
  testing::TempDir folder;
  // The script reports where it runs, what it got, and where its streams lead.
  auto child =
      ChildProcess::spawn("/bin/sh",
                          {"-c",
                           "pwd > seen; printf '%s|' \"$@\" >> seen; "
                           "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
                           "echo \"$streams\" > streams; echo lost; exit 7",
                           "script", "two words", ""},
                          folder.path());
  ASSERT_TRUE(child) << child.error();
  auto status = (*child)->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 7);
  // pwd prints the folder and a newline, then printf writes each argument with a '|': "two words|"
  // plus "|" for the empty one.
  EXPECT_EQ(read(folder.path() / "seen"), folder.path().string() + "\ntwo words||");
  EXPECT_EQ(read(folder.path() / "streams"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(ChildProcess, TryWaitKeepsTheStatusOnceKnown) {
  testing::TempDir folder;
  auto child = ChildProcess::spawn("/bin/sh", {"-c", "exit 3"}, folder.path());
  ASSERT_TRUE(child);
  // The first wait collects the status; the two later try_wait calls must get code 3 back from the
  // stored copy.
  ASSERT_TRUE((*child)->wait());
  for (int i = 0; i < 2; ++i) {
    auto ended = (*child)->try_wait();
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_TRUE(*ended);
    EXPECT_EQ((*ended)->code, 3);
  }
  EXPECT_TRUE((*child)->terminate());  // ended: nothing is sent to the old process id
}

TEST(ChildProcess, TerminateKills) {
  testing::TempDir folder;
  auto child = ChildProcess::spawn("/bin/sleep", {"30"}, folder.path());
  ASSERT_TRUE(child);
  auto running = (*child)->try_wait();
  ASSERT_TRUE(running);
  EXPECT_FALSE(*running);
  ASSERT_TRUE((*child)->terminate());
  auto status = (*child)->wait();
  ASSERT_TRUE(status);
  // Killed by a signal, the process has no exit code.
  EXPECT_FALSE(status->code);
  EXPECT_EQ(status->signal, SIGKILL);
}

TEST(ChildProcess, FailuresToStartSayWhy) {
  testing::TempDir folder;
  auto script = folder.write("not-executable", "#!/bin/sh\n");
  struct Case {
    std::filesystem::path program;
    std::filesystem::path folder;
    std::string error;
  } cases[] = {
      {folder.path() / "missing", folder.path(), "No such file or directory"},
      {script, folder.path(), "Permission denied"},
      {"/bin/true", folder.path() / "no-such-folder", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto child = ChildProcess::spawn(c.program, {}, c.folder);
    ASSERT_FALSE(child) << c.program;
    EXPECT_EQ(child.error(), c.error) << c.program;
  }
}

}  // namespace
}  // namespace veyla::platform
