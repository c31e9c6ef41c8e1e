#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace veyla::platform {

// Starts `program` with no arguments in `working_folder`, standard input, output and error on
// the null device and no other descriptor inherited; the environment is inherited. Nobody waits
// for it and it never becomes a zombie of this process. Fails with the system's description
// when the program cannot be started (missing, not executable, not a program, bad folder).
std::expected<void, std::string> launch_detached(const std::filesystem::path& program,
                                                 const std::filesystem::path& working_folder);

}  // namespace veyla::platform
