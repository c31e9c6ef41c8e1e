#pragma once

#include <filesystem>
#include <optional>

namespace veyla::platform {

// The running program's executable. Read it at start: once an update has replaced the program
// folder, the system's answer names the file that was moved aside.
std::optional<std::filesystem::path> running_program_path();

}  // namespace veyla::platform
