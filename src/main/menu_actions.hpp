#pragma once

#include <string>

#include "shell/app.hpp"

namespace veyla::desktop {

inline constexpr std::string_view PAGES_SCRIPT =
    "window.twPages?twPages():alert('Open a bundle page first, then choose View > Show or Hide "
    "Pages again.')";

// Clicks on the application menu and the tray menu, by item id.
void handle_menu_event(shell::App& app, const std::string& id);

// A left click released over the tray icon brings the main window forward.
void handle_tray_click(shell::App& app, const shell::TrayEvent& event);

}  // namespace veyla::desktop
