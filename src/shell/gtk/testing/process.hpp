#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veyla::shell::gtk::testing {

// Runs the program with the arguments in the folder and returns its exit code; nullopt when it
// did not end in time (it is killed then) or did not end normally.
std::optional<int> run_process(const std::vector<std::string>& argv,
                               const std::filesystem::path& folder,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The WebKit web processes that this process started and that still run: one for each web view.
std::vector<pid_t> web_processes();

}  // namespace veyla::shell::gtk::testing
