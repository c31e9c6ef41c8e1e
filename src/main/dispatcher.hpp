#pragma once

#include "shell/app.hpp"
#include "shell/command.hpp"

namespace veyla::desktop {

// Serves the pages' native commands: true for a command the program has (whatever its outcome),
// false for any other name.
bool dispatch_command(shell::App& app, shell::CommandCall call);

}  // namespace veyla::desktop
