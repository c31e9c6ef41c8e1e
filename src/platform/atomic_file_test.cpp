#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "tests/support/temp_dir.hpp"

namespace veyla::platform {
namespace {

std::string read(std::istream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct Ended {
  pid_t pid;
  int status;  // as waitpid gives it
};

// Runs `body` in a child process of its own and waits for it to end.
Ended run_in_child(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {pid, status};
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

// A writer killed half way (here by the file size limit) leaves its temporary; the file keeps its
// old content, and the next write takes the leftover away.
TEST(AtomicFile, TheNextWriteRemovesWhatAKilledWriterLeft) {
  testing::TempDir folder;
  const auto path = folder.write("settings.json", "old");
  const auto writer = run_in_child([&] {
    const rlimit no_core{0, 0};
    const rlimit one_kib{1024, 1024};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_FSIZE, &one_kib);
    (void)write_file_atomically(path, std::string(4096, 'x'));
  });
  ASSERT_TRUE(WIFSIGNALED(writer.status) && WTERMSIG(writer.status) == SIGXFSZ);
  const auto left = names_in(folder.path());
  ASSERT_EQ(left.size(), 2u);
  ASSERT_THAT(left, ::testing::Contains(::testing::StartsWith(".settings.json.tmp-" +
                                                              std::to_string(writer.pid) + "-")));
  std::ifstream old_reader(path);
  EXPECT_EQ(read(old_reader), "old");

  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"settings.json"});
  std::ifstream new_reader(path);
  EXPECT_EQ(read(new_reader), "new");
}

// Only a temporary of the file's own pattern whose writer is gone is taken away: one whose process
// lives, or whose lock is held (a writer this process cannot see), is a live writer's.
TEST(AtomicFile, OnlyAbandonedTemporariesOfTheFileItselfAreRemoved) {
  testing::TempDir folder;
  const auto path = folder.write("settings.json", "old");
  const std::string gone = std::to_string(run_in_child([] {}).pid);
  const std::string alive = std::to_string(getppid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {".settings.json.tmp-" + gone + "-0", true},
      {".settings.json.tmp-" + gone + "-17", true},
      {".settings.json.tmp-" + alive + "-0", false},
      {".settings.json.tmp-" + std::to_string(getpid()) + "-999", false},
      {".settings.json.tmp-" + gone + "-3", false},  // locked below
      {".power.json.tmp-" + gone + "-0", false},
      {".settings.json.tmp-" + gone, false},
      {".settings.json.tmp-" + gone + "-", false},
      {".settings.json.tmp-" + gone + "-1x", false},
      {".settings.json.tmp--" + gone + "-1", false},
      {".settings.json.tmp-0-1", false},
      {"settings.json.tmp-" + gone + "-0", false},
      {".settings.json.tmp-" + gone + "-0.bak", false},
  };
  std::set<std::string> kept{"settings.json"};
  for (const auto& c : cases) {
    folder.write(c.name, "part");
    if (!c.removed) kept.insert(c.name);
  }
  const int held = open((folder.path() / (".settings.json.tmp-" + gone + "-3")).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ASSERT_TRUE(write_file_atomically(path, "new"));
  close(held);
  EXPECT_EQ(names_in(folder.path()), kept);
}

}  // namespace
}  // namespace veyla::platform
