#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veyla::platform {

// How a process ended: with an exit code, or killed by a signal.
struct ExitStatus {
  std::optional<int> code;
  int signal = 0;  // when there is no code
};

// A program this process started. Dropping the handle leaves a running process running, as
// closing a process handle does elsewhere. One owner at a time: the calls are not synchronised.
class ChildProcess {
 public:
  // Starts `program` with `arguments` in `working_folder`. Standard input, output and error are
  // the null device; no other descriptor is inherited; the environment is.
  static std::expected<std::shared_ptr<ChildProcess>, std::string> spawn(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::filesystem::path& working_folder);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Without waiting: how the process ended, or nullopt while it runs. Once known, the status is
  // kept, so asking again gives the same answer.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();
  // Waits for the process to end.
  std::expected<ExitStatus, std::string> wait();
  // Kills the process at once. Does nothing once it is known to have ended, so a reused process
  // id is never hit.
  std::expected<void, std::string> terminate();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  std::expected<std::optional<ExitStatus>, std::string> reap(int options);

  pid_t pid_;
  std::optional<ExitStatus> status_;
};

}  // namespace veyla::platform
