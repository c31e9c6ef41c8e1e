/*
 * Helps tests with processes: run_process forks, runs a program in a folder and reaps it within a
 * time limit, and web_processes scans /proc for the live WebKit children of this process.
 */
#include "shell/gtk/testing/process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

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
    // Runs in the child only: a failing chdir or execv exits with 127, which the parent then
    // returns as the exit code.
    if (chdir(folder.c_str()) == 0) execv(arguments[0], arguments.data());
    _exit(127);
  }
  if (child < 0) return std::nullopt;
  int status = 0;
  // waitpid is polled without blocking; on time-out the child is killed and still reaped, so it
  // leaves no zombie.
  if (!veyla::testing::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; },
                                  timeout)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // "pid (name) state ppid ...", the name cut to 15 bytes; it may hold blanks and brackets.
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    // /proc entries that are not processes have no stat file and are skipped here.
    if (!std::getline(stat_file, stat)) continue;
    const auto name_start = stat.find('(');
    // The last bracket is used, so a name holding ")" is still cut whole; state and parent pid
    // follow it.
    const auto name_end = stat.rfind(')');
    if (name_start == std::string::npos || name_end == std::string::npos) continue;
    const auto name = stat.substr(name_start + 1, name_end - name_start - 1);
    char state = 0;
    pid_t parent = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) != 2) continue;
    // Zombies are left out: they have ended but are not yet reaped.
    if (name == "WebKitWebProces" && parent == getpid() && state != 'Z') {
      found.push_back(static_cast<pid_t>(std::stoi(entry.path().filename())));
    }
  }
  return found;
}

}  // namespace veyla::shell::gtk::testing
