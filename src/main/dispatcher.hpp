#pragma once

#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace veyla::program {

// Serves the pages' native commands: true for a command the program has (whatever its outcome),
// false for any other name. The engine commands reach the engine through `engine`.
bool dispatch_command(shell::App& app, shell::CommandCall call,
                      const kestrow::EngineClient& engine);

}  // namespace veyla::program
