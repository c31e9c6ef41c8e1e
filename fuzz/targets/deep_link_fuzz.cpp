// Deep links come from any program on the desktop: reading their payload must never crash, and a
// page they lead to is always a safe app path on the site.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "site/deep_link_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veyla;
  static const Url site = *Url::parse("https://site.example");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The payload as the plug-in hands it over, and the text alone as one link.
  auto payload = nlohmann::json::parse(text, nullptr, false);
  if (payload.is_discarded()) payload = nlohmann::json::array({std::string(text)});
  const auto links = site::read_deep_link_urls(payload);
  if (!links) return 0;
  for (const auto& link : *links) {
    const auto page = site::deep_link_page(link, site);
    if (!page) continue;
    if (page->scheme() != site.scheme() || page->host() != site.host() ||
        page->port() != site.port() || !site::is_safe_app_path(page->path())) {
      __builtin_trap();
    }
  }
  return 0;
}
