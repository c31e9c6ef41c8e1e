#pragma once

#include <map>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace veyla::notify {

// Shows one desktop notification. Its page path goes with it, for a click to open, only when
// is_safe_app_path accepts the path. A failure is only logged.
void show_notification(shell::App& app, std::string title, std::string body,
                       const std::optional<std::string>& path);

// Makes open_notification_path the listener of the notifications' actions for as long as the
// application runs.
void register_notification_click(shell::App& app);

// A "tap" brings the main window forward and, when the notification carries a page path, opens
// that page of the site in it. Other actions do nothing.
void open_notification_path(shell::App& app, const std::string& action,
                            const std::map<std::string, std::string>& extra);

}  // namespace veyla::notify
