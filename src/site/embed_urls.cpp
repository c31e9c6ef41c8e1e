#include "site/embed_urls.hpp"

#include <array>
#include <string_view>

namespace veyla::site {

namespace {

enum class EmbedRule { prefix, maps };

struct EmbedService {
  std::string_view host;
  std::string_view path_prefix;
  EmbedRule rule = EmbedRule::prefix;
};

constexpr std::array<EmbedService, 7> EMBED_ALLOW_LIST{{
    {"google.com", "/maps/embed", EmbedRule::maps},
    {"youtube.com", "/embed/"},
    {"facebook.com", "/plugins/"},
    {"player.vimeo.com", "/video/"},
    {"open.spotify.com", "/embed/"},
    {"w.soundcloud.com", "/player"},
    {"youtube-nocookie.com", "/embed/"},
}};

// Passes an /maps/embed path, or any /maps path whose query has output=embed; /maps/place without
// that pair fails.
bool is_maps_embed(const Url& url) {
  if (url.path().starts_with("/maps/embed")) return true;
  if (!url.path().starts_with("/maps")) return false;
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == "output" && value == "embed") return true;
  }
  return false;
}

}  // namespace

bool is_embed_url(const Url& url) {
  // A URL without a host gets an empty host, which matches no entry.
  std::string_view host = url.host() ? std::string_view(*url.host()) : std::string_view();
  while (host.starts_with("www.")) host.remove_prefix(4);
  for (const auto& service : EMBED_ALLOW_LIST) {
    if (service.host != host) continue;
    if (service.rule == EmbedRule::maps) return is_maps_embed(url);
    return url.path().starts_with(service.path_prefix);
  }
  return false;
}

}  // namespace veyla::site
