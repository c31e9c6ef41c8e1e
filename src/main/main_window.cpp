/*
 * Guards the main window's navigations, sends its new windows and refused pages to the system, and
 * reacts to its window events. The guard lets through data:, about:, the site's blob:, local
 * pages, and http(s) URLs of the site, its embeds or a stored frame host. A refused main-frame
 * navigation is opened externally and sets reload_pending. When the window regains focus with that
 * flag set, the event handler clears it and reloads a site page that is not a login page.
 */
#include "main/main_window.hpp"

#include <string_view>

#include "common/script_quote.hpp"
#include "config/identity.hpp"
#include "shell/local_pages.hpp"
#include "site/embed_urls.hpp"
#include "site/site_urls.hpp"

namespace veyla::program {

namespace {

// The parser has already lower-cased an http or https URL's host, as the set holds its hosts.
bool is_allowed_frame_host(const Url& url, Guarded<FrameHosts>& frames) {
  if (!url.host()) return false;
  auto allowed = frames.lock();
  return allowed->hosts.contains(*url.host());
}

}  // namespace

bool main_navigation_guard(shell::App& app, const shell::Navigation& navigation,
                           Guarded<FrameHosts>& frames, std::atomic<bool>& reload_pending) {
  const Url& url = navigation.url;
  const auto& scheme = url.scheme();
  // A blob: of another origin would show that origin's page as the web app.
  if (scheme == "data" || scheme == "about" || site::is_site_blob_url(url) ||
      shell::is_local_page(url)) {
    return true;
  }
  if ((scheme == "http" || scheme == "https") &&
      (site::is_site_url(url) || site::is_embed_url(url) || is_allowed_frame_host(url, frames))) {
    return true;
  }
  if (navigation.main_frame) {
    site::open_external(app, url);
    // Cleared only by the focus handler's exchange(false), so any number of refusals before focus
    // returns lead to one reload.
    reload_pending.exchange(true);
  }
  return false;
}

void main_new_window(shell::App& app, const Url& url) { site::open_external(app, url); }

std::string focus_reload_script() {
  auto host = site::site_base_url().host().value_or(std::string(config::site_host()));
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
        // Only a real change, or the first event, restamps focus_changed_at, so repeated events
        // keep the time of the last change.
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
        // While the engine link is on, a close only hides the window.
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
