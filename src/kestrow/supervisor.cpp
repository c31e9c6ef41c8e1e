#include "kestrow/supervisor.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "kestrow/engine_process.hpp"
#include "kestrow/engine_settings.hpp"
#include "kestrow/engine_state.hpp"
#include "kestrow/engine_status.hpp"
#include "platform/worker_thread.hpp"

namespace veyla::kestrow {

namespace {

using std::chrono::seconds;

// How long ending the engine (at the program's end, before an update) waits for its quit reply.
constexpr seconds kEndQuitReadTimeout{5};
constexpr seconds kAnswerGrace{25};
constexpr seconds kFailedStartRetry{30};
constexpr seconds kQuitGrace{6};
constexpr std::uint64_t kFirstRestartDelay = 5;
constexpr std::uint64_t kLongestRestartDelay = 60;

void log_line(std::string_view message) { log::line("kestrow", message); }

// Step 1: notices that our engine process ended and plans its restart. Returns `enabled`.
bool notice_exit(Guarded<Ctl>& ctl, Clock& clock) {
  auto state = ctl.lock();
  if (!state->child) return state->enabled;
  auto ended = state->child->try_wait();
  if (!ended || !*ended) return state->enabled;  // a failed question leaves the child as it is

  state->child.reset();
  state->running = false;
  state->status.reset();
  if (state->enabled) {
    const std::uint64_t delay = std::max(state->backoff, kFirstRestartDelay);
    state->backoff = std::min(2 * delay, kLongestRestartDelay);
    state->error = "The Kestrow engine stopped (" + exit_status_text(**ended) +
                   "); restarting in " + std::to_string(delay) + " s.";
    state->restart_at = clock.now() + seconds(delay);
    log_line(state->error);
  }
  return state->enabled;
}

// Under the lock, so that two overlapping ticks never both start an engine.
void start_engine(shell::App& app, Ctl& state, const EngineClient& client) {
  const auto program = engine_exe_path(app);
  if (!program) {
    state.error = "The Kestrow engine isn't in this app build.";
    return;
  }
  const auto now = app.clock().now();
  auto child = spawn_engine(*program, client.port(), app.context().package.version.to_string());
  if (!child) {
    state.error = "Couldn't start the Kestrow engine: " + child.error();
    state.restart_at = now + kFailedStartRetry;
    log_line(state.error);
    return;
  }
  log_line("engine started (pid " + std::to_string((*child)->pid()) + ") from " +
           program->string());
  state.child = std::move(*child);
  state.adopted = false;
  state.started = now;
  state.restart_at.reset();
  state.error.clear();
}

// Step 5: the status request failed. Returns the tray line.
std::string without_answer(shell::App& app, Ctl& state, const EngineClient& client,
                           const std::string& failure) {
  state.running = false;
  state.status.reset();
  const auto now = app.clock().now();
  if (state.child) {
    // A starting engine gets time to come up before it counts as not answering.
    if (!state.started || now - *state.started >= kAnswerGrace) {
      state.error = "The Kestrow engine isn't answering (" + failure + ").";
    }
  } else {
    state.adopted = false;
    const bool due = !state.restart_at || *state.restart_at <= now;
    if (due && !state.closing && !state.held_for_update) start_engine(app, state, client);
  }
  return std::string(state.child ? kLineStarting : kLineNotRunning);
}

void hand_off_to_orvet(shell::App& app, const EngineClient& client, bool launch,
                       const OrvetOpener& open) {
  auto started = platform::start_detached_thread(
      [handle = app.handle(), client, launch, open] { open(handle, client, launch); });
  if (!started) log_line("couldn't start a thread to open Orvet: " + started.error());
}

// Step 6: the engine answered. Returns the tray line.
std::string with_answer(shell::App& app, Ctl& state, const EngineClient& client,
                        EngineStatus status, const OrvetOpener& open) {
  if (!state.child && !state.adopted) {
    state.adopted = true;
    log_line("an engine already answers on the port; using it");
  }
  state.running = true;
  state.backoff = kFirstRestartDelay;
  state.error.clear();
  std::string line = engine_line(status);

  const bool counted = orvet_without_its_program(status);
  if (!counted) {
    state.orvet_ticks = 0;
  } else if (state.orvet_ticks < 255) {
    ++state.orvet_ticks;
  }
  state.status = std::move(status);
  // The first counted tick opens Orvet's page, the second starts its program when installed.
  if (counted && !app.window("orvet")) hand_off_to_orvet(app, client, state.orvet_ticks == 2, open);
  return line;
}

// Ends the engine and sets `hold` under the same lock, so that no tick starts one in between.
void end_engine(Guarded<Ctl>& ctl, const EngineClient& client, Clock& clock, bool Ctl::*hold) {
  bool was_running = false;
  std::shared_ptr<platform::ChildProcess> child;
  {
    auto state = ctl.lock();
    was_running = state->running;
    state->running = false;
    (*state).*hold = true;
    child = std::exchange(state->child, nullptr);
  }
  if (was_running) {
    (void)engine_call(client, "POST", "/api/quit", nlohmann::json::object(), kEndQuitReadTimeout);
  }
  if (!child) return;
  if (!wait_for_exit(*child, clock, kQuitGrace)) kill_and_reap(*child);
}

}  // namespace

void engine_tick(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                 const OrvetOpener& open) {
  if (!notice_exit(ctl, app.clock())) {
    set_engine_line(ctl, std::string(kLineOff));
    return;
  }
  auto reply = engine_call(client, "GET", "/api/status", std::nullopt, kStatusReadTimeout);
  std::string line;
  {
    auto state = ctl.lock();
    if (!state->enabled) {  // turned off while the request ran
      line = kLineOff;
    } else if (!reply) {
      line = without_answer(app, *state, client, reply.error());
    } else {
      line = with_answer(app, *state, client, std::move(*reply), open);
    }
  }
  set_engine_line(ctl, std::move(line));
}

void stop_engine(Guarded<Ctl>& ctl, const EngineClient& client, Clock& clock) {
  end_engine(ctl, client, clock, &Ctl::closing);
}

void stop_engine_for_update(Guarded<Ctl>& ctl, const EngineClient& client, Clock& clock) {
  end_engine(ctl, client, clock, &Ctl::held_for_update);
}

void release_engine_after_update(Guarded<Ctl>& ctl) { ctl.lock()->held_for_update = false; }

}  // namespace veyla::kestrow
