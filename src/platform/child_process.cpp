/*
 * Starts a program through posix_spawn with its standard streams on /dev/null, only those three
 * descriptors kept, a chosen working folder and reset signal state, and wraps the pid in a
 * ChildProcess. Every waitpid goes through reap, which try_wait, wait and the destructor share;
 * the first status it collects is stored in status_ and returned from then on. terminate only
 * sends SIGKILL while no status is stored and collects nothing itself, so a wait or try_wait must
 * follow.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

extern char** environ;

namespace veyla::platform {

namespace {

// Owns the file actions for one spawn; copying is deleted so the destroy call runs once for the
// one init.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t value;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t value;
};

// The first failing step's error number, or 0.
int prepare(SpawnActions& actions, SpawnAttributes& attributes,
            const std::filesystem::path& working_folder) {
  // The actions run in order inside the child: the three opens land on 0, 1 and 2 before closefrom
  // removes descriptor 3 and up.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (int error = posix_spawn_file_actions_addopen(&actions.value, fd, "/dev/null", flags, 0)) {
      return error;
    }
  }
  if (int error = posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1)) {
    return error;
  }
  // A folder that does not exist makes posix_spawn itself fail, so the error reaches the caller
  // instead of a started child.
  if (int error = posix_spawn_file_actions_addchdir_np(&actions.value, working_folder.c_str())) {
    return error;
  }
  // The child starts with no blocked signals and default dispositions, whatever this process
  // (or a library in it) has set for its own threads.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (int error = posix_spawnattr_setsigmask(&attributes.value, &none)) return error;
  if (int error = posix_spawnattr_setsigdefault(&attributes.value, &all)) return error;
  return posix_spawnattr_setflags(&attributes.value,
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// No WUNTRACED is passed to waitpid, so a status that is not an exit is taken as death by a
// signal: exit 7 gives code 7, a kill gives no code and signal SIGKILL.
ExitStatus from_wait_status(int status) {
  if (WIFEXITED(status)) return {.code = WEXITSTATUS(status)};
  return {.signal = WTERMSIG(status)};
}

}  // namespace

std::expected<std::shared_ptr<ChildProcess>, std::string> ChildProcess::spawn(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& working_folder) {
  SpawnActions actions;
  SpawnAttributes attributes;
  if (int error = prepare(actions, attributes, working_folder)) {
    return std::unexpected(os_error_text(error));
  }

  std::string program_text = program.string();
  // argv[0] is the program path, then the arguments: spawn("/bin/sh", {"-c", "exit 3"}) passes
  // {"/bin/sh", "-c", "exit 3", nullptr}; program_text and argument_texts must outlive the
  // posix_spawn call.
  std::vector<char*> argv{program_text.data()};
  std::vector<std::string> argument_texts = arguments;  // posix_spawn wants mutable strings
  for (auto& argument : argument_texts) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (int error = posix_spawn(&pid, program_text.c_str(), &actions.value, &attributes.value,
                              argv.data(), environ)) {
    return std::unexpected(os_error_text(error));
  }
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  // An ended process is collected so that it does not linger as a zombie.
  if (!status_) (void)reap(WNOHANG);
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::reap(int options) {
  // A reaped pid is never waited on again, since it may already belong to another process.
  if (status_) return status_;
  for (;;) {
    int status = 0;
    const pid_t result = waitpid(pid_, &status, options);
    if (result == pid_) {
      status_ = from_wait_status(status);
      return status_;
    }
    // Only under WNOHANG: the child is still running and status_ stays empty.
    if (result == 0) return std::nullopt;
    if (errno != EINTR) return std::unexpected(os_error_text(errno));
  }
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  return reap(WNOHANG);
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  auto ended = reap(0);
  if (!ended) return std::unexpected(ended.error());
  // With no options waitpid blocks until the end, so a success always holds a status.
  return **ended;
}

std::expected<void, std::string> ChildProcess::terminate() {
  if (status_) return {};
  if (kill(pid_, SIGKILL) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace veyla::platform
