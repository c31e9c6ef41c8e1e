#pragma once

#include <functional>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "kestrow/open_orvet.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// What a tick hands Orvet to, on a one-off thread of its own that may outlive the application.
using OrvetOpener =
    std::function<void(const shell::AppHandle& app, const EngineClient& engine, bool launch)>;

// One supervision pass: notices that our engine ended, asks the engine for its status, starts or
// adopts an engine while the link is enabled, and sets the tray line. Blocks for the status
// request with `Ctl` unlocked, within engine_call's deadlines (4 s for the whole reply).
void engine_tick(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                 const OrvetOpener& open = open_orvet);

// Asks the engine to quit when it was answering and ends the process this program started:
// it gets 6 s to end by itself before it is killed. Leaves `enabled` as it is. Only the program's
// end calls it: ticks still running (a command's, the supervisor's) start no engine after it.
void stop_engine(Guarded<Ctl>& ctl, const EngineClient& client, Clock& clock);

// Stops the engine as stop_engine does, for an update's installation: no tick starts an engine
// until release_engine_after_update, which a failed installation calls.
void stop_engine_for_update(Guarded<Ctl>& ctl, const EngineClient& client, Clock& clock);
void release_engine_after_update(Guarded<Ctl>& ctl);

}  // namespace veyla::kestrow
