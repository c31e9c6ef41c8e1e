#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "shell/app.hpp"
#include "update/upd.hpp"

namespace veyla::update {

// How long a visible main window must have been without the focus before an update may install.
inline constexpr std::chrono::seconds kQuietAfter{1800};

// What pages read about updates (update_status_json).
using UpdateStatus = nlohmann::json;

// `quiet` and `busy` are asked first, then the fields of `upd` are read in one locked section.
UpdateStatus update_status_json(shell::App& app, Guarded<Upd>& upd, Guarded<kestrow::Ctl>& ctl);

// True when an update may install without disturbing the user: the main window is missing,
// hidden or of unknown visibility, or it has been unfocused for at least kQuietAfter.
bool is_app_quiet(shell::App& app, Guarded<Upd>& upd);

// Sets the tray item `update`, outside the lock; skipped before setup stored it, and a failure
// is ignored.
void set_update_tray_item(Guarded<Upd>& upd, std::string text, bool enabled);

// A line of the updater's in the log ("[update] ...").
void log_update(std::string_view message);

}  // namespace veyla::update
