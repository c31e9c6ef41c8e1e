#include "main/dispatcher.hpp"

#include <array>
#include <string_view>

#include "kestrow/ctl.hpp"
#include "main/command_state.hpp"
#include "main/frame_allow.hpp"
#include "power/power_status.hpp"

namespace veyla::desktop {

namespace {

// Each body fetches its state and arguments in the table's order and answers the call.
using CommandBody = void (*)(shell::App&, shell::CommandCall&);

enum class RunOn { dispatcher, task };

struct CommandRoute {
  std::string_view name;
  RunOn run_on;
  CommandBody body;
};

void power_hold(shell::App& app, shell::CommandCall& call) {
  auto power = command_state<power::Power>(app, call, "power");
  if (!power) return call.responder->reject(power.error());
  auto on = call.bool_arg("on");
  if (!on) return call.responder->reject(on.error());
  power::set_page_hold(**power, *on, app.clock().now());
  call.responder->resolve(*on);
}

void power_status(shell::App& app, shell::CommandCall& call) {
  auto power = command_state<power::Power>(app, call, "power");
  if (!power) return call.responder->reject(power.error());
  auto ctl = command_state<kestrow::Ctl>(app, call, "ctl");
  if (!ctl) return call.responder->reject(ctl.error());
  call.responder->resolve(power::power_status_json(**power, **ctl));
}

void frame_allow(shell::App& app, shell::CommandCall& call) {
  auto host = call.string_arg("host");
  if (!host) return call.responder->reject(host.error());
  auto frames = command_state<FrameHosts>(app, call, "frames");
  if (!frames) return call.responder->reject(frames.error());
  call.responder->resolve(site_frame_allow(*host, **frames));
}

constexpr std::array kCommandTable{
    CommandRoute{"power_hold", RunOn::dispatcher, power_hold},
    CommandRoute{"power_status", RunOn::dispatcher, power_status},
    CommandRoute{"site_frame_allow", RunOn::dispatcher, frame_allow},
};

}  // namespace

bool dispatch_command(shell::App& app, shell::CommandCall call) {
  for (const auto& route : kCommandTable) {
    if (route.name != call.name) continue;
    if (route.run_on == RunOn::dispatcher) {
      route.body(app, call);
    } else {
      app.spawn([&app, body = route.body, call = std::move(call)]() mutable { body(app, call); });
    }
    return true;
  }
  return false;
}

}  // namespace veyla::desktop
