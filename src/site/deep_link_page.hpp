#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "common/url.hpp"

namespace veyla::site {

// "/app", or a path under /app/ or /staff/, made only of ASCII letters, digits, '/', '_' and '-'.
bool is_safe_app_path(std::string_view path);

// The deep-link plug-in's new-URL event: a JSON array of URL texts, all valid or none.
std::optional<std::vector<Url>> read_deep_link_urls(const nlohmann::json& payload);

// The site page a link's query asks for: its "path" (the last one given) when that is a safe app
// path, with its "msg" passed on. Nothing when the link names no safe page.
std::optional<Url> deep_link_page(const Url& link, const Url& site_base);

}  // namespace veyla::site
