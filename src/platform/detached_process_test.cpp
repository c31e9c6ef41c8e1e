#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::platform {
namespace {

// What the launched script saw of itself, one line each in the file "seen".
struct Sighting {
  std::string folder;
  std::string argument_count;
  std::string standard_streams;
  std::string leaked_descriptor;
  std::string environment_mark;
  std::string parent_pid;
  std::string own_pid;
  std::string blocked_signals;  // hexadecimal masks from /proc
  std::string ignored_signals;
};

// The script writes its sighting under another name and renames it, so a file that exists is
// complete.
std::string sighting_script(int leaked_fd) {
  return "#!/bin/sh\n"
         "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | tr '\\n' ' ')\n"
         "if [ -e /proc/$$/fd/" +
         std::to_string(leaked_fd) +
         " ]; then leaked=yes; else leaked=no; fi\n"
         "masks=$(sed -n 's/^Sig\\(Blk\\|Ign\\):[[:space:]]*//p' /proc/$$/status)\n"
         "printf '%s\\n' \"$(pwd -P)\" \"$#\" \"$streams\" \"$leaked\" \"$VEYLA_LAUNCH_MARK\" "
         "\"$PPID\" \"$$\" $masks > seen.new\n"
         "mv seen.new seen\n";
}

// Waits a few seconds for the file, so a program that never runs fails the test rather than
// hanging it.
std::optional<Sighting> wait_for_sighting(const std::filesystem::path& file) {
  if (!testing::wait_until([&] { return std::ifstream(file).is_open(); },
                           std::chrono::seconds(5))) {
    return std::nullopt;
  }
  std::ifstream in(file);
  Sighting seen;
  for (auto* line : {&seen.folder, &seen.argument_count, &seen.standard_streams,
                     &seen.leaked_descriptor, &seen.environment_mark, &seen.parent_pid,
                     &seen.own_pid, &seen.blocked_signals, &seen.ignored_signals}) {
    std::getline(in, *line);
  }
  return seen;
}

// A descriptor without close-on-exec, numbered well above any that a launcher itself or the
// shell running the script would use, so only a leak can put it there.
int open_leakable_descriptor() {
  const int fd = open("/dev/zero", O_RDONLY);
  const int high_fd = fcntl(fd, F_DUPFD, 100);
  close(fd);
  return high_fd;
}

bool in_signal_mask(const std::string& hex_mask, int signal_number) {
  return (std::stoull(hex_mask, nullptr, 16) >> (signal_number - 1)) & 1;
}

// Leaves, while it lives, a descriptor without close-on-exec, SIGUSR1 ignored, SIGUSR2 blocked
// and a variable set: what a launched program should not inherit, and what it should.
class InheritableState {
 public:
  InheritableState() : leaked_fd_(open_leakable_descriptor()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &old_usr1_);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, &old_mask_);
    setenv("VEYLA_LAUNCH_MARK", "inherited", 1);
  }
  ~InheritableState() {
    unsetenv("VEYLA_LAUNCH_MARK");
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(SIGUSR1, &old_usr1_, nullptr);
    close(leaked_fd_);
  }
  InheritableState(const InheritableState&) = delete;
  InheritableState& operator=(const InheritableState&) = delete;

  int leaked_fd() const { return leaked_fd_; }

 private:
  int leaked_fd_;
  struct sigaction old_usr1_ {};
  sigset_t old_mask_{};
};

// Launches the sighting script from one folder to work in another.
class LaunchDetachedSighting : public ::testing::Test {
 protected:
  std::optional<Sighting> launch_and_watch() {
    auto script = folder_.write("program/sighting", sighting_script(state_.leaked_fd()));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(work_folder());
    auto launched = launch_detached(script, work_folder());
    EXPECT_TRUE(launched) << launched.error();
    if (!launched) return std::nullopt;
    return wait_for_sighting(work_folder() / "seen");
  }

  std::filesystem::path work_folder() const { return folder_.path() / "work"; }

 private:
  testing::TempDir folder_;
  InheritableState state_;
};

TEST_F(LaunchDetachedSighting, RunsInItsFolderWithNothingButTheEnvironmentInherited) {
  auto seen = launch_and_watch();
  ASSERT_TRUE(seen) << "the program left no sighting";
  EXPECT_EQ(seen->folder, std::filesystem::canonical(work_folder()).string());
  EXPECT_EQ(seen->argument_count, "0");
  EXPECT_EQ(seen->standard_streams, "/dev/null /dev/null /dev/null ");
  EXPECT_EQ(seen->leaked_descriptor, "no");
  EXPECT_EQ(seen->environment_mark, "inherited");
  EXPECT_FALSE(in_signal_mask(seen->blocked_signals, SIGUSR2)) << seen->blocked_signals;
  EXPECT_FALSE(in_signal_mask(seen->ignored_signals, SIGUSR1)) << seen->ignored_signals;
}

TEST_F(LaunchDetachedSighting, LeavesNoChildToWaitFor) {
  auto seen = launch_and_watch();
  ASSERT_TRUE(seen) << "the program left no sighting";
  EXPECT_NE(std::stoi(seen->parent_pid), getpid());
  // Neither the program nor the intermediate process is a child of this one.
  for (pid_t pid : {static_cast<pid_t>(std::stoi(seen->own_pid)), pid_t{-1}}) {
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << pid;
    EXPECT_EQ(errno, ECHILD) << pid;
  }
}

TEST(LaunchDetached, FailuresToStartSayWhy) {
  testing::TempDir folder;
  auto not_executable = folder.write("not-executable", "#!/bin/sh\n");
  auto not_a_program = folder.write("not-a-program", "plain text\n");
  std::filesystem::permissions(not_a_program, std::filesystem::perms::owner_all);
  struct Case {
    std::filesystem::path program;
    std::filesystem::path folder;
    std::string error;
  } cases[] = {
      {folder.path() / "missing", folder.path(), "No such file or directory"},
      {not_executable, folder.path(), "Permission denied"},
      {not_a_program, folder.path(), "Exec format error"},
      {folder.path(), folder.path(), "Permission denied"},
      {"/bin/true", folder.path() / "no-such-folder", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto launched = launch_detached(c.program, c.folder);
    ASSERT_FALSE(launched) << c.program << " in " << c.folder;
    EXPECT_EQ(launched.error(), c.error) << c.program << " in " << c.folder;
  }
}

}  // namespace
}  // namespace veyla::platform
