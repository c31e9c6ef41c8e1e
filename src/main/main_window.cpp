#include "main/main_window.hpp"

#include <array>
#include <string_view>

#include "common/script_quote.hpp"
#include "config/site_hosts.hpp"
#include "main/site_urls.hpp"
#include "shell/local_pages.hpp"

namespace veyla::program {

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

bool is_maps_embed(const Url& url) {
  if (url.path().starts_with("/maps/embed")) return true;
  if (!url.path().starts_with("/maps")) return false;
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == "output" && value == "embed") return true;
  }
  return false;
}

// The parser has already lower-cased an http or https URL's host, as the set holds its hosts.
bool is_allowed_frame_host(const Url& url, Guarded<FrameHosts>& frames) {
  if (!url.host()) return false;
  auto allowed = frames.lock();
  return allowed->hosts.contains(*url.host());
}

}  // namespace

bool is_embed_url(const Url& url) {
  std::string_view host = url.host() ? std::string_view(*url.host()) : std::string_view();
  while (host.starts_with("www.")) host.remove_prefix(4);
  for (const auto& service : EMBED_ALLOW_LIST) {
    if (service.host != host) continue;
    if (service.rule == EmbedRule::maps) return is_maps_embed(url);
    return url.path().starts_with(service.path_prefix);
  }
  return false;
}

bool main_navigation_guard(shell::App& app, const shell::Navigation& navigation,
                           Guarded<FrameHosts>& frames, std::atomic<bool>& reload_pending) {
  const Url& url = navigation.url;
  const auto& scheme = url.scheme();
  if (scheme == "data" || scheme == "blob" || scheme == "about" || shell::is_local_page(url)) {
    return true;
  }
  if ((scheme == "http" || scheme == "https") &&
      (is_site_url(url) || is_embed_url(url) || is_allowed_frame_host(url, frames))) {
    return true;
  }
  if (navigation.main_frame) {
    open_external(app, url);
    reload_pending.exchange(true);
  }
  return false;
}

void main_new_window(shell::App& app, const Url& url) { open_external(app, url); }

std::string focus_reload_script() {
  auto host = site_base_url().host().value_or(std::string(config::kSiteHost));
  return "if (location.host === " + quote_for_script(host) +
         " && !location.pathname.startsWith('/login')) location.reload()";
}

void on_main_window_event(shell::Window& main, shell::WindowEvent& event, Guarded<update::Upd>& upd,
                          std::atomic<bool>& reload_pending, Guarded<kestrow::Ctl>& ctl,
                          Clock& clock) {
  switch (event.kind) {
    case shell::WindowEvent::Kind::focus_changed: {
      {
        auto state = upd.lock();
        if (event.focused != state->focused || !state->focus_changed_at) {
          state->focused = event.focused;
          state->focus_changed_at = clock.now();
        }
      }
      if (event.focused && reload_pending.exchange(false)) (void)main.eval(focus_reload_script());
      return;
    }
    case shell::WindowEvent::Kind::close_requested: {
      const bool enabled = ctl.lock()->enabled;
      if (enabled) {
        event.prevent_close = true;
        (void)main.hide();
      }
      return;
    }
    case shell::WindowEvent::Kind::other:
      return;
  }
}

}  // namespace veyla::program
