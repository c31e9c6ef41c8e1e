/*
 * Routes the pages' native commands by name to small bodies, each of which fetches managed state
 * and arguments, rejects the call on the first failure, and otherwise answers through the call's
 * responder. kCommandTable pairs each name with its body and says where the body runs. Dispatcher
 * routes run inline before dispatch_command returns. Task routes go to app.spawn, with the call
 * moved into the task. Bodies share state only through command_state lookups on the app, so a
 * command whose state is not managed is rejected rather than run, and each path through a body
 * answers or rejects once.
 */
#include "main/dispatcher.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "kestrow/ctl.hpp"
#include "kestrow/engine_commands.hpp"
#include "main/command_state.hpp"
#include "main/frame_allow.hpp"
#include "power/power_set_mode.hpp"
#include "power/power_status.hpp"
#include "power/set_active_hours.hpp"
#include "update/update_check.hpp"
#include "update/update_install.hpp"
#include "update/update_status.hpp"

namespace veyla::program {

namespace {

using kestrow::EngineClient;

// Each body fetches its state and arguments in the table's order and answers the call.
using CommandBody = void (*)(shell::App&, shell::CommandCall&, const EngineClient&);

// With dispatcher, the body runs on the caller's thread inside dispatch_command; with task, it
// runs later inside a task from app.spawn.
enum class RunOn { dispatcher, task };

// Names are compared exactly, case included, and the first route with a matching name wins, so
// each name appears once in the table.
struct CommandRoute {
  std::string_view name;
  RunOn run_on;
  CommandBody body;
};

void power_hold(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  auto power = command_state<power::Power>(app, call, "power");
  // A failed lookup rejects at once and `on` is never read, so only the first failure's error
  // reaches the page.
  if (!power) return call.responder->reject(power.error());
  auto on = call.bool_arg("on");
  if (!on) return call.responder->reject(on.error());
  // Passing the app clock's time makes each call count from now: the tests see hold_until at now +
  // 150 s, moved on by a later call, and emptied when on is false.
  power::set_page_hold(**power, *on, app.clock().now());
  call.responder->resolve(*on);
}

void power_status(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  auto power = command_state<power::Power>(app, call, "power");
  if (!power) return call.responder->reject(power.error());
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  call.responder->resolve(power::power_status_json(**power, **ctl));
}

void set_power_mode(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  auto power = command_state<power::Power>(app, call, "power");
  if (!power) return call.responder->reject(power.error());
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  auto mode = call.string_arg("mode");
  if (!mode) return call.responder->reject(mode.error());
  // answer turns the setter's outcome into the reply: the tests see the status JSON on success and
  // "Unknown setting." for "Always", since the mode must match exactly.
  call.responder->answer(power::power_set_mode(app, **power, **ctl, *mode));
}

void set_active_hours(shell::App&, shell::CommandCall& call, const EngineClient&) {
  auto windows = call.any_arg("windows");
  if (!windows) return call.responder->reject(windows.error());
  call.responder->answer(power::power_set_active_hours(*windows));
}

void frame_allow(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  // The host is read before the frames state is looked up, so a missing or non-string host is
  // rejected even in an app that manages no frames.
  auto host = call.string_arg("host");
  if (!host) return call.responder->reject(host.error());
  auto frames = command_state<FrameHosts>(app, call, "frames");
  if (!frames) return call.responder->reject(frames.error());
  // The bool is the whole answer: true means the host's URL form is now in the set, false leaves
  // the set as it was.
  call.responder->resolve(site_frame_allow(*host, **frames));
}

void engine_api(shell::App& app, shell::CommandCall& call, const EngineClient& engine) {
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  auto path = call.string_arg("path");
  if (!path) return call.responder->reject(path.error());
  // The body argument is optional and is passed on as optional_arg returns it, so a call with only
  // a path is valid.
  call.responder->answer(kestrow::kestrow_api(**ctl, engine, *path, call.optional_arg("body")));
}

// The two engine switches take `ctl`, then `on`. A failure rejects the call.
std::optional<std::pair<Shared<kestrow::Ctl>, bool>> switch_arguments(shell::App& app,
                                                                      shell::CommandCall& call) {
  // Each failure rejects here and yields nullopt, so the callers answer only when a value comes
  // back; otherwise the call would be answered twice.
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) {
    call.responder->reject(ctl.error());
    return std::nullopt;
  }
  auto on = call.bool_arg("on");
  if (!on) {
    call.responder->reject(on.error());
    return std::nullopt;
  }
  // The pair holds the Shared handle itself, and the callers dereference it once more to reach the
  // Ctl.
  return std::pair{*ctl, *on};
}

void set_autostart(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  if (auto args = switch_arguments(app, call)) {
    call.responder->answer(kestrow::kestrow_set_autostart(app, *args->first, args->second));
  }
}

void set_enabled(shell::App& app, shell::CommandCall& call, const EngineClient& engine) {
  if (auto args = switch_arguments(app, call)) {
    // Unlike the autostart switch, the enabled switch also passes the engine client on.
    call.responder->answer(kestrow::kestrow_set_enabled(app, *args->first, engine, args->second));
  }
}

void engine_status(shell::App& app, shell::CommandCall& call, const EngineClient& engine) {
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  call.responder->resolve(kestrow::kestrow_status(app, **ctl, engine));
}

void update_status(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  auto upd = command_state<update::Upd>(app, call, "upd");
  if (!upd) return call.responder->reject(upd.error());
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  call.responder->resolve(update::update_status_json(app, **upd, **ctl));
}

void update_check(shell::App& app, shell::CommandCall& call, const EngineClient&) {
  auto upd = command_state<update::Upd>(app, call, "upd");
  if (!upd) return call.responder->reject(upd.error());
  // The reply is {"ok": true} as soon as start_update_check returns and carries nothing from the
  // check itself.
  update::start_update_check(app, *upd);
  call.responder->resolve({{"ok", true}});
}

void update_install(shell::App& app, shell::CommandCall& call, const EngineClient& engine) {
  auto upd = command_state<update::Upd>(app, call, "upd");
  if (!upd) return call.responder->reject(upd.error());
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  // Passes the Shared handles themselves, not the values behind them, together with the engine
  // client.
  call.responder->answer(update::start_update_install(app, *upd, *ctl, engine));
}

// The opening commands take no arguments and answer null or the opener's error text.
template <kestrow::EngineOutcome (*open)(shell::App&, const EngineClient&)>
void open_command(shell::App& app, shell::CommandCall& call, const EngineClient& engine) {
  // The opener is a template argument, so each instantiation fits the plain CommandBody pointer
  // type without captured state.
  call.responder->answer(open(app, engine));
}

// The four power and frame routes marked dispatcher answer before dispatch_command returns; every
// update, active-hours and kestrow route is spawned as a task.
constexpr std::array kCommandTable{
    CommandRoute{"power_hold", RunOn::dispatcher, power_hold},
    CommandRoute{"power_status", RunOn::dispatcher, power_status},
    CommandRoute{"site_frame_allow", RunOn::dispatcher, frame_allow},
    CommandRoute{"power_set_mode", RunOn::dispatcher, set_power_mode},
    CommandRoute{"update_install", RunOn::task, update_install},
    CommandRoute{"update_check", RunOn::task, update_check},
    CommandRoute{"update_status", RunOn::task, update_status},
    CommandRoute{"power_set_active_hours", RunOn::task, set_active_hours},
    CommandRoute{"kestrow_api", RunOn::task, engine_api},
    CommandRoute{"kestrow_open_nimbrel", RunOn::task, open_command<kestrow::kestrow_open_nimbrel>},
    CommandRoute{"kestrow_open_orvet", RunOn::task, open_command<kestrow::kestrow_open_orvet>},
    CommandRoute{"kestrow_open_setup", RunOn::task, open_command<kestrow::kestrow_open_setup>},
    CommandRoute{"kestrow_set_autostart", RunOn::task, set_autostart},
    CommandRoute{"kestrow_set_enabled", RunOn::task, set_enabled},
    CommandRoute{"kestrow_status", RunOn::task, engine_status},
};

}  // namespace

bool dispatch_command(shell::App& app, shell::CommandCall call, const EngineClient& engine) {
  // A linear scan over fifteen routes; when no name matches, the call is left untouched and false
  // is returned.
  for (const auto& route : kCommandTable) {
    if (route.name != call.name) continue;
    if (route.run_on == RunOn::dispatcher) {
      route.body(app, call, engine);
    } else {
      // app is captured by reference and must outlive the task. The body pointer and the engine
      // client are copied, and the call is moved in, which is why dispatch_command takes it by
      // value. mutable lets the body take the call by non-const reference.
      app.spawn([&app, body = route.body, call = std::move(call), engine]() mutable {
        shell::reject_if_thrown(call.name, *call.responder, [&] { body(app, call, engine); });
      });
    }
    // True only says the name was found: an inline body has answered by now, but a task may not
    // have started.
    return true;
  }
  return false;
}

}  // namespace veyla::program
