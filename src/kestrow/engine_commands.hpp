#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// The bodies of the page commands on the engine link. They run as tasks and block their worker.

// The link's state for the pages: ten members in byte order.
nlohmann::json kestrow_status(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client);

// Turns the engine on (one tick at once) or off (asks it to quit, then waits up to 10 s for our
// process with `Ctl` locked before killing it). Answers {"ok": true}.
EngineOutcome kestrow_set_enabled(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                                  bool on);

// Registers or unregisters the program for start at login. Answers {"autostart": on, "ok": true}.
EngineOutcome kestrow_set_autostart(shell::App& app, Guarded<Ctl>& ctl, bool on);

// Open the engine's setup page, Orvet and Nimbrel (their programs when installed, else their
// engine pages). Answer null, or the opener's error text.
EngineOutcome kestrow_open_setup(shell::App& app, const EngineClient& client);
EngineOutcome kestrow_open_orvet(shell::App& app, const EngineClient& client);
EngineOutcome kestrow_open_nimbrel(shell::App& app, const EngineClient& client);

// A page's request to the engine; no body is sent as {} to paths that take one.
EngineOutcome kestrow_api(Guarded<Ctl>& ctl, const EngineClient& client, const std::string& path,
                          const std::optional<nlohmann::json>& body);

}  // namespace veyla::kestrow
