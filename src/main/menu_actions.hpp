#pragma once

#include <string>

#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::program {

inline constexpr std::string_view PAGES_SCRIPT =
    "window.twPages?twPages():alert('Open a bundle page first, then choose View > Show or Hide "
    "Pages again.')";

// Clicks on the application menu and the tray menu, by item id. "quit" goes through the quit
// guard, which reaches the engine through `engine`.
void handle_menu_event(shell::App& app, const std::string& id, const kestrow::EngineClient& engine);

// A left click released over the tray icon brings the main window forward.
void handle_tray_click(shell::App& app, const shell::TrayEvent& event);

}  // namespace veyla::program
