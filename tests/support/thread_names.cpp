/*
 * Lists the names of the current process's threads from the per-thread entries under
 * /proc/self/task.
 */
#include "tests/support/thread_names.hpp"

#include <filesystem>

#include "common/files.hpp"

namespace veyla::testing {

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // An unreadable name gives "", and the kernel's trailing newline is removed.
    auto name = read_whole_file(task.path() / "comm").value_or("");
    if (name.ends_with('\n')) name.pop_back();
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace veyla::testing
