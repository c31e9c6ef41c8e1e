#pragma once

#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// Runs on a one-off thread when the engine reports Orvet starting without its program: opens
// Orvet's engine page when the program isn't installed; with `launch`, starts the installed
// program. Reports nothing: later supervisor ticks try again.
void open_orvet(const shell::AppHandle& app, const EngineClient& engine, bool launch);

}  // namespace veyla::kestrow
