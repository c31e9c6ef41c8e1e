#pragma once

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// Quitting ends a livestream or a recording in progress, so while Orvet is live or the engine
// records a dialog asks first; with nothing in progress the engine stops and the program exits
// with code 0, on a thread of the quit's own. Does not block the calling thread.
void quit_guard(shell::App& app, Shared<Ctl> ctl, const EngineClient& client);

// The dialogs' answers, on the dialog's worker thread: a confirmed quit ends the livestream or
// the recording, stops the engine and exits with code 0.
void on_live_quit_answer(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                         bool confirmed);
void on_recording_quit_answer(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                              bool confirmed);

}  // namespace veyla::kestrow
