#include "kestrow/engine_pages.hpp"

namespace veyla::kestrow {

bool is_engine_page(const Url& url, const EngineClient& engine) {
  // Compared as text, so "localhost" never matches.
  return url.host() == "127.0.0.1" && url.port() == engine.port();
}

std::expected<Url, std::string> engine_page_url(const EngineClient& engine, std::string_view path) {
  const std::string text = "http://127.0.0.1:" + std::to_string(engine.port()) + std::string(path);
  auto url = Url::parse(text);
  if (!url) return std::unexpected("not a URL: " + text);
  return *url;
}

}  // namespace veyla::kestrow
