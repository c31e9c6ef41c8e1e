/*
 * Decides what quitting the app does. quit_guard reads Ctl under its lock to see whether the
 * engine runs with a status that shows Orvet live. If so, or else if the engine reports that it
 * records, a warning dialog with two buttons asks first. A confirmed answer ends the livestream or
 * stops the recording, then stops the engine and exits with code 0. With nothing in progress, the
 * stop and exit run on a detached thread, or as a task spawned on the app when no thread starts.
 */
#include "kestrow/quit_guard.hpp"

#include "common/log.hpp"
#include "kestrow/engine_api.hpp"
#include "kestrow/engine_state.hpp"
#include "kestrow/engine_status.hpp"
#include "kestrow/supervisor.hpp"
#include "platform/worker_thread.hpp"

namespace veyla::kestrow {

namespace {

using nlohmann::json;

// Pause after asking the engine to stop recording and before stopping the engine, measured on the
// app's clock.
constexpr std::chrono::seconds kRecordingStopPause{3};

shell::MessageDialog live_dialog() {
  return {.kind = shell::MessageDialog::Kind::warning,
          .title = "Orvet is live",
          .message =
              "Orvet is livestreaming right now. Quitting ends the livestream.\n\n"
              "Keep the app running until the service is over.",
          .yes_no = std::pair<std::string, std::string>{"End it and quit", "Keep streaming"}};
}

shell::MessageDialog recording_dialog() {
  return {.kind = shell::MessageDialog::Kind::warning,
          .title = "Kestrow is recording",
          .message =
              "Tolvaren Kestrow is recording a service right now. Quitting stops the "
              "recording and the engine.\n\n"
              "Keep the app running (in the tray) until the service is over.",
          .yes_no = std::pair<std::string, std::string>{"Quit anyway", "Keep recording"}};
}

void stop_engine_and_exit(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client) {
  // The engine is stopped before the exit, on the same thread.
  stop_engine(ctl, client, app.clock());
  app.exit(0);
}

// Telling the engine to quit takes seconds, and every worker of the pool may be relaying a page's
// request for up to 40 s: the quit waits for neither the event loop nor them.
void quit_on_a_thread_of_its_own(shell::App& app, Shared<Ctl> ctl, const EngineClient& client) {
  // The thread holds the app handle rather than the app, and runs the stop through with() on the
  // running app.
  auto started = platform::start_detached_thread([handle = app.handle(), ctl, client] {
    // The application waits for this use before it goes.
    handle.with([&](shell::App& running) { stop_engine_and_exit(running, *ctl, client); });
  });
  if (started) return;
  log::line("kestrow", "couldn't start a thread to quit: " + started.error());
  // Without a thread of its own, the same stop and exit go to a task spawned on the app.
  app.spawn([&app, ctl, client] { stop_engine_and_exit(app, *ctl, client); });
}

}  // namespace

void quit_guard(shell::App& app, Shared<Ctl> ctl, const EngineClient& client) {
  bool live = false;
  {
    // The lock is released before any dialog opens. Live needs the engine running and a status
    // present.
    auto state = ctl->lock();
    live = state->running && state->status && orvet_live(*state->status);
  }
  if (live) {
    app.show_message_dialog(live_dialog(), [&app, ctl, client](bool confirmed) {
      on_live_quit_answer(app, *ctl, client, confirmed);
    });
  } else if (engine_recording(*ctl).value_or(false)) {
    app.show_message_dialog(recording_dialog(), [&app, ctl, client](bool confirmed) {
      on_recording_quit_answer(app, *ctl, client, confirmed);
    });
  } else {
    // ctl is moved here because this is its last use.
    quit_on_a_thread_of_its_own(app, std::move(ctl), client);
  }
}

void on_live_quit_answer(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                         bool confirmed) {
  // A declined quit changes nothing; the app keeps running.
  if (!confirmed) return;
  (void)engine_api(ctl, client, "/api/orvet/live", json{{"on", false}});
  (void)engine_api(ctl, client, "/api/orvet/stop", json::object());
  stop_engine_and_exit(app, ctl, client);
}

void on_recording_quit_answer(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                              bool confirmed) {
  if (!confirmed) return;
  (void)engine_api(ctl, client, "/api/record", json{{"action", "stop"}});
  // The pause blocks the dialog's worker thread, not the event loop.
  app.clock().sleep_for(kRecordingStopPause);
  stop_engine_and_exit(app, ctl, client);
}

}  // namespace veyla::kestrow
