/*
 * Carries out the engine link's page commands over the shared Guarded<Ctl>: reporting state,
 * switching the engine on or off, start at login, opening its windows and relaying API calls.
 * Turning on records the wish, saves the settings and runs one engine_tick at once. Turning off
 * first asks a running engine to quit over HTTP. Only on a plain acceptance does it clear the
 * state, save the settings and reset the tray line.
 */
#include "kestrow/engine_commands.hpp"

#include "common/log.hpp"
#include "kestrow/engine_api.hpp"
#include "kestrow/engine_process.hpp"
#include "kestrow/engine_settings.hpp"
#include "kestrow/engine_state.hpp"
#include "kestrow/engine_status.hpp"
#include "kestrow/engine_windows.hpp"
#include "kestrow/supervisor.hpp"

namespace veyla::kestrow {

namespace {

using nlohmann::json;

// How long a turn-off waits for the engine to answer its quit request.
constexpr std::chrono::seconds kTurnOffQuitReadTimeout{8};
// How long turn_off waits, after the quit request, for our own child to end before killing it.
constexpr std::chrono::seconds kExitGrace{10};

// The text of a reply's member "error", when it is a text.
std::optional<std::string> refusal(const json& reply) {
  // Anything but an object with a text "error" counts as acceptance.
  if (!reply.is_object()) return std::nullopt;
  const auto error = reply.find("error");
  if (error == reply.end() || !error->is_string()) return std::nullopt;
  return error->get<std::string>();
}

EngineOutcome turn_on(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client) {
  // Checked before any state changes, so a build without the engine leaves enabled and the
  // settings file untouched.
  if (!engine_exe_path(app)) {
    return std::unexpected("The Kestrow engine isn't in this app build (it's Windows-only).");
  }
  {
    auto state = ctl.lock();
    state->enabled = true;
    state->restart_at.reset();  // a pending restart delay must not hold the start back
    save_engine_settings(app, true, state->autostart);
  }
  // Called with the lock released; engine_tick receives ctl itself.
  engine_tick(app, ctl, client);
  return json{{"ok", true}};
}

EngineOutcome turn_off(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client) {
  // An engine not marked running gets no quit request. A failed request or a refusal returns
  // before anything changes, so enabled stays true and nothing is saved.
  if (ctl.lock()->running) {
    auto reply = engine_call(client, "POST", "/api/quit", json::object(), kTurnOffQuitReadTimeout);
    if (!reply) return std::unexpected(reply.error());
    if (auto refused = refusal(*reply)) return std::unexpected(*refused);
  }
  {
    auto state = ctl.lock();
    state->enabled = false;
    save_engine_settings(app, false, state->autostart);
    // Held while our engine ends, so that nothing starts or adopts one meanwhile.
    if (state->child && !wait_for_exit(*state->child, app.clock(), kExitGrace)) {
      log::line("kestrow", "engine didn't exit in time; killing it");
      kill_and_reap(*state->child);
    }
    // Cleared even for an adopted engine, which has no child to wait on.
    state->child.reset();
    state->running = false;
    state->status.reset();
    state->adopted = false;
    state->error.clear();
  }
  set_engine_line(ctl, std::string(kLineOff));
  return json{{"ok", true}};
}

EngineOutcome null_or_error(const shell::Result& opened) {
  if (!opened) return std::unexpected(opened.error());
  return json(nullptr);
}

}  // namespace

json kestrow_status(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client) {
  auto state = ctl.lock();
  // The start-at-login plugin's answer wins; the cached autostart is used only when that call
  // fails.
  const auto registered = app.start_at_login().is_enabled();
  return json{
      {"adopted", state->adopted},
      {"app_version", app.context().package.version.to_string()},
      {"autostart", registered.value_or(state->autostart)},
      {"enabled", state->enabled},
      {"engine", state->status.value_or(json(nullptr))},
      {"error", state->error},
      {"installed", engine_exe_path(app).has_value()},
      {"port", client.port()},
      {"running", state->running},
      {"supported", true},
  };
}

EngineOutcome kestrow_set_enabled(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                                  bool on) {
  return on ? turn_on(app, ctl, client) : turn_off(app, ctl, client);
}

EngineOutcome kestrow_set_autostart(shell::App& app, Guarded<Ctl>& ctl, bool on) {
  auto& login = app.start_at_login();
  // Registration comes first; on failure the cached flag and the settings file stay as they were.
  auto changed = on ? login.enable() : login.disable();
  if (!changed) return std::unexpected("Couldn't change start-at-login: " + changed.error());
  auto state = ctl.lock();
  state->autostart = on;
  save_engine_settings(app, state->enabled, on);
  return json{{"autostart", on}, {"ok", true}};
}

EngineOutcome kestrow_open_setup(shell::App& app, const EngineClient& client) {
  return null_or_error(open_engine_window(app, client, SETUP_WINDOW));
}

EngineOutcome kestrow_open_orvet(shell::App& app, const EngineClient& client) {
  return null_or_error(open_orvet_app(app, client));
}

EngineOutcome kestrow_open_nimbrel(shell::App& app, const EngineClient& client) {
  return null_or_error(open_nimbrel_app(app, client));
}

EngineOutcome kestrow_api(Guarded<Ctl>& ctl, const EngineClient& client, const std::string& path,
                          const std::optional<json>& body) {
  // A missing body becomes {}, which engine_api sends only to POST paths.
  return engine_api(ctl, client, path, body.value_or(json::object()));
}

}  // namespace veyla::kestrow
