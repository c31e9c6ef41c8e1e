#include "main/run_events.hpp"

#include "kestrow/engine_state.hpp"
#include "kestrow/quit_guard.hpp"
#include "kestrow/supervisor.hpp"

namespace veyla::program {

void handle_run_event(shell::App& app, shell::RunEvent& event, const SharedState& shared) {
  if (auto* request = std::get_if<shell::ExitRequest>(&event)) {
    if (request->code) return;
    if (!kestrow::engine_recording(*shared.ctl).value_or(false)) return;
    request->prevent = true;
    kestrow::quit_guard(app, shared.ctl, shared.engine);
  } else if (std::holds_alternative<shell::ExitEvent>(event)) {
    // The supervisor has ended before the engine is stopped; a command's tick still running
    // starts no engine once stop_engine has run, and one it started before is the one it ends.
    stop_workers(shared);
    kestrow::stop_engine(*shared.ctl, shared.engine, app.clock());
  }
}

}  // namespace veyla::program
