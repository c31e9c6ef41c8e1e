#pragma once

#include <string>
#include <vector>

#include "main/shared_state.hpp"
#include "shell/builder.hpp"

namespace veyla::program {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr int kFailedStartExitCode = 101;

// True when some argument is exactly "--background" (started at login: the main window stays
// hidden).
bool started_in_background(const std::vector<std::string>& arguments);

// The program: describes the application to the shell, builds it and runs its event loop.
// Returns the process's exit code.
int app_main(shell::Backend& backend, const std::vector<std::string>& arguments);
// The same with shared values made by the caller (tests point the engine link at their own port).
int app_main(shell::Backend& backend, const std::vector<std::string>& arguments,
             SharedState shared);

}  // namespace veyla::program
