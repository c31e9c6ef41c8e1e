#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"
#include "update/upd.hpp"

namespace veyla::update {

inline constexpr std::string_view kBusyRefusal =
    "Orvet is on or Kestrow is recording or saving a service. The update installs once that's "
    "done.";
inline constexpr std::string_view kNothingDownloaded = "No update is downloaded yet.";

// An object that describes the installation, or the text of a refusal.
using InstallAnswer = std::expected<nlohmann::json, std::string>;

// Starts installing the downloaded update on the thread "update-install". Refused while the
// engine is busy and when nothing is downloaded; while an installation runs, the answer is the
// current status and nothing starts.
InstallAnswer start_update_install(shell::App& app, Shared<Upd> upd, Shared<kestrow::Ctl> ctl,
                                   const kestrow::EngineClient& engine);

// The thread's body: stops the engine, installs and restarts the program. A failed installation
// puts `upd` and the tray item back and lets the engine start again.
void run_update_install(InstallJob job, const shell::AppHandle& app, Guarded<kestrow::Ctl>& ctl,
                        Guarded<Upd>& upd, const kestrow::EngineClient& engine);

void log_installed_restarting();

}  // namespace veyla::update
