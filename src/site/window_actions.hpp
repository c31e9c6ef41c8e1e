#pragma once

#include <memory>
#include <string_view>

#include "common/url.hpp"
#include "shell/app.hpp"

namespace veyla::site {

// Unminimizes, shows and focuses the main window; nullptr when there is none.
std::shared_ptr<shell::Window> show_main_window(shell::App& app);

// Opens a site URL that another window wants opened in the main window, unless the main window
// is busy on a page that should not be left; then the system browser gets it.
void route_to_main_window(shell::App& app, const Url& url, bool force);

// Opens a page of the web app's current bundle in the window.
void open_bundle_page(shell::Window& window, std::string_view path);

}  // namespace veyla::site
