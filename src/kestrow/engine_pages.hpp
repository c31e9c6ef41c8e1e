#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/url.hpp"
#include "kestrow/engine_client.hpp"

namespace veyla::kestrow {

// The engine's own pages: host text exactly "127.0.0.1" with the engine's port written in the
// URL. The scheme is not looked at.
bool is_engine_page(const Url& url, const EngineClient& engine);

// "http://127.0.0.1:<port>" followed by `path` (which may carry a query), parsed.
std::expected<Url, std::string> engine_page_url(const EngineClient& engine, std::string_view path);

}  // namespace veyla::kestrow
