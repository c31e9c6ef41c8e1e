#pragma once

#include <filesystem>
#include <optional>

namespace veyla::platform {

// The running program's executable, as the system names it now.
std::optional<std::filesystem::path> read_program_path();

// The program's executable as it was the first time anyone asked (at start-up, after a program
// folder that an update left at "P.old" is put back): once an update has replaced the program
// folder, the system's answer names the file that was moved aside, while this keeps naming the
// installed one.
const std::optional<std::filesystem::path>& program_path();

}  // namespace veyla::platform
