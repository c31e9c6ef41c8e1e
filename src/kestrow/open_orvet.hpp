#pragma once

#include "shell/app.hpp"

namespace veyla::kestrow {

// Runs on a one-off thread when the engine reports Orvet starting without its program: opens
// Orvet's engine page, or with `launch` starts Orvet's own program.
void open_orvet(shell::App& app, bool launch);

}  // namespace veyla::kestrow
