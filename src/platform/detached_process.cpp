#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

extern char** environ;

namespace veyla::platform {

// Between fork and exec this process is a copy of a multithreaded one, whose locks may be held
// by threads that no longer exist: only async-signal-safe calls are made there, _Fork instead of
// fork among them (fork runs handlers that are not).

namespace {

// Everything exec needs, built before forking.
struct LaunchPlan {
  const char* program;
  char* const* arguments;
  char* const* environment;
  const char* working_folder;
};

// The grandchild reports here why the program did not start. The descriptor closes on exec, so
// end-of-file with nothing written means the program runs.
constexpr int kReportFd = STDERR_FILENO + 1;
constexpr int kCannotStart = 127;

[[noreturn]] void exit_reporting(int report_fd, int error_number) {
  while (write(report_fd, &error_number, sizeof error_number) < 0 && errno == EINTR) {
  }
  _exit(kCannotStart);
}

void reset_signals() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  // SIGKILL, SIGSTOP and the C library's own signals refuse the change and need none.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void become_program(const LaunchPlan& plan, int report_fd) {
  // The report descriptor may sit at 0, 1 or 2 when this process had them closed; it moves out
  // of the way of the standard streams first.
  if (report_fd != kReportFd && dup3(report_fd, kReportFd, O_CLOEXEC) < 0) {
    exit_reporting(report_fd, errno);
  }
  reset_signals();
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) exit_reporting(kReportFd, errno);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fd != null_fd && dup2(null_fd, fd) < 0) exit_reporting(kReportFd, errno);
  }
  closefrom(kReportFd + 1);
  if (chdir(plan.working_folder) != 0) exit_reporting(kReportFd, errno);
  execve(plan.program, plan.arguments, plan.environment);
  exit_reporting(kReportFd, errno);
}

// The intermediate child leaves at once, so the program is handed to init (or the nearest
// subreaper), which collects it when it ends.
[[noreturn]] void start_orphan(const LaunchPlan& plan, int report_fd) {
  const pid_t pid = _Fork();
  if (pid == 0) become_program(plan, report_fd);
  if (pid < 0) exit_reporting(report_fd, errno);
  _exit(0);
}

// The error number the grandchild reported, or 0 when the program started.
int read_start_error(int report_fd) {
  int error_number = 0;
  for (;;) {
    const ssize_t got = read(report_fd, &error_number, sizeof error_number);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    return got == 0 ? 0 : error_number;
  }
}

}  // namespace

std::expected<void, std::string> launch_detached(const std::filesystem::path& program,
                                                 const std::filesystem::path& working_folder) {
  std::string program_text = program.string();
  char* const arguments[] = {program_text.data(), nullptr};
  const LaunchPlan plan{.program = program_text.c_str(),
                        .arguments = arguments,
                        .environment = environ,
                        .working_folder = working_folder.c_str()};

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
  const pid_t child = _Fork();
  if (child == 0) start_orphan(plan, report[1]);
  const int fork_error = errno;
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return std::unexpected(os_error_text(fork_error));
  }

  // Its status says nothing the report does not; waiting only keeps it from lingering.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  const int start_error = read_start_error(report[0]);
  close(report[0]);
  if (start_error != 0) return std::unexpected(os_error_text(start_error));
  return {};
}

}  // namespace veyla::platform
