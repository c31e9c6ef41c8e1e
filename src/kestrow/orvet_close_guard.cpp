/*
 * Keeps the Orvet window open while a livestream runs outside Orvet's own program.
 * guard_orvet_window registers an event handler that holds the window only weakly. On a close
 * request that handler cancels the close and starts a detached thread running close_orvet_window.
 * That thread asks the engine for Orvet's state. It then either shows a warning dialog and leaves
 * the window, or stops Orvet when needed, reports the page closed and destroys the sound window
 * and then the Orvet window through the app handle.
 */
#include "kestrow/orvet_close_guard.hpp"

#include "common/log.hpp"
#include "kestrow/engine_windows.hpp"
#include "platform/worker_thread.hpp"

namespace veyla::kestrow {

namespace {

using nlohmann::json;
using std::chrono::seconds;

// The three read timeouts add up to 40 s, the longest a close can wait on the engine.
constexpr seconds kOrvetReadTimeout{5};
constexpr seconds kStopReadTimeout{30};
constexpr seconds kWindowClosedReadTimeout{5};

// A member path of the answer that counts only when it is exactly true.
bool is_true(const EngineOutcome& answer, const json::json_pointer& member) {
  // A failed call, a reply that is not an object, a missing member or any value other than boolean
  // true all give false. For example {"live": 1} or {"live": "yes"} count as not live.
  return answer && answer->is_object() && answer->contains(member) && answer->at(member) == true;
}

shell::MessageDialog end_livestream_first() {
  return {.kind = shell::MessageDialog::Kind::warning,
          .title = "End your livestream first",
          .message = "You're live right now. End the livestream in Orvet first, then close Orvet."};
}

}  // namespace

void guard_orvet_window(shell::App& app, const std::shared_ptr<shell::Window>& orvet,
                        const EngineClient& engine) {
  orvet->on_event(
      [app = app.handle(), window = std::weak_ptr(orvet), engine](shell::WindowEvent& event) {
        on_orvet_window_event(app, window, engine, event);
      });
}

void on_orvet_window_event(const shell::AppHandle& app, const std::weak_ptr<shell::Window>& orvet,
                           const EngineClient& engine, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  // The close is held before any other check, so no request closes the window directly; only the
  // guard thread destroys it.
  event.prevent_close = true;
  auto window = orvet.lock();
  // A window that is already gone needs no guard.
  if (!window) return;
  auto started = platform::start_detached_thread(
      [app, window, engine] { close_orvet_window(app, window, engine); });
  // Nothing is known about a livestream then: the window stays, and the next close tries again.
  if (!started) log::line("kestrow", "couldn't start the Orvet close guard: " + started.error());
}

void close_orvet_window(const shell::AppHandle& app, const std::shared_ptr<shell::Window>& orvet,
                        const EngineClient& engine) {
  const auto orvet_state =
      engine_call(engine, "GET", "/api/orvet", std::nullopt, kOrvetReadTimeout);
  // When Orvet's own program has it, the live flag is not consulted: no dialog and no stop.
  const bool in_its_program = is_true(orvet_state, "/windows/app"_json_pointer);
  if (!in_its_program && is_true(orvet_state, "/live"_json_pointer)) {
    app.with([](shell::App& running) { running.show_message_dialog(end_livestream_first()); });
    return;
  }
  // Orvet keeps running when its program has it. Both posts ignore failures, so the windows still
  // go with the engine down.
  if (!in_its_program) {
    (void)engine_call(engine, "POST", "/api/orvet/stop", json::object(), kStopReadTimeout);
  }
  (void)engine_call(engine, "POST", "/api/orvet/window-closed", json{{"window", "page"}},
                    kWindowClosedReadTimeout);
  // Both destroys run on the running app, the sound window first, and only when it exists.
  app.with([&orvet](shell::App& running) {
    if (auto sound = running.window(std::string(SOUND_WINDOW.label))) (void)sound->destroy();
    (void)orvet->destroy();
  });
}

}  // namespace veyla::kestrow
