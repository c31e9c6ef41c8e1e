#pragma once

#include <string_view>

#include "common/url.hpp"
#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// The site's pages that the media window shows itself (the path of a site URL).
bool is_media_site_page(std::string_view path);

// Task body: the engine's media page in a window of its own; an open one is brought forward
// without a reload. Failures are written to standard error as a line of their own.
void open_media_window(shell::App& app, const EngineClient& engine);

// The media window's handlers; they run on the event loop and never block.
// Its media pages, embeds and a few site pages stay; other site pages go to the main window (a
// sign-in page closes the media window); the rest goes to the system. A frame's refused
// navigation goes nowhere.
bool media_navigation_guard(shell::App& app, const EngineClient& engine,
                            const shell::Navigation& navigation);
// Site pages go to the main window, the rest to the system; the shell's new window is refused.
void media_new_window(shell::App& app, const Url& url);
// Downloads come only from the site, the media host over https, or blobs that site pages made.
shell::DownloadDecision media_download_guard(const Url& url);

// Task bodies that hand a site URL to the main window; with `force` the media window goes too.
void route_media_link(shell::App& app, const Url& url, bool force);
void route_new_window_task(shell::App& app, const Url& url);

}  // namespace veyla::kestrow
