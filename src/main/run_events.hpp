#pragma once

#include "main/shared_state.hpp"
#include "shell/builder.hpp"

namespace veyla::program {

// The shell's run events. An exit request without a code (the last window closed) while the
// engine records is held back and handed to the quit guard; a request with a code goes ahead.
// When the event loop has ended, the supervisor stops and the engine is told to quit.
void handle_run_event(shell::App& app, shell::RunEvent& event, const SharedState& shared);

}  // namespace veyla::program
