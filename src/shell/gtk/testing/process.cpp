#include "shell/gtk/testing/process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/wait_until.hpp"

namespace veyla::shell::gtk::testing {

std::optional<int> run_process(const std::vector<std::string>& argv,
                               const std::filesystem::path& folder,
                               std::chrono::milliseconds timeout) {
  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) == 0) execv(arguments[0], arguments.data());
    _exit(127);
  }
  if (child < 0) return std::nullopt;
  int status = 0;
  if (!veyla::testing::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; },
                                  timeout)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

}  // namespace veyla::shell::gtk::testing
