#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/url.hpp"
#include "shell/app.hpp"

namespace veyla::site {

// "https://" and the site host, parsed.
Url site_base_url();
// "https://" and the site host, without a trailing "/": what pages compare with location.origin.
std::string site_origin();
bool is_site_url(const Url& url);
// A blob: URL that a page of the site made: its origin is the site's.
bool is_site_blob_url(const Url& url);

// Hands a tel, http, https or mailto URL to the system; drops anything else and every failure.
void open_external(shell::App& app, const Url& url);

// The path's segments between its outer slashes; empty ones count ("/" gives one empty one).
std::vector<std::string_view> path_segments(std::string_view path);

// Whether the main window, showing a site page with this path, may be taken elsewhere.
bool is_free_main_page(std::string_view path);

std::string bundle_page_script(std::string_view origin, std::string_view path);

}  // namespace veyla::site
