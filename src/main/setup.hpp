#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "main/shared_state.hpp"
#include "shell/app.hpp"

namespace veyla::program {

// window.__TW_DESKTOP__ for the main window's pages.
std::string desktop_init_script(std::string_view version, std::string_view platform,
                                std::string_view site_origin);

// Runs once when the event loop is ready: settings into the shared state, the tray, the main
// window, the links the program was started with, the engine supervisor. An error stops the
// program.
std::expected<void, std::string> setup_app(shell::App& app, const SharedState& shared,
                                           bool started_in_background);

}  // namespace veyla::program
