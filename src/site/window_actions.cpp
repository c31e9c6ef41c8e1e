/*
 * Brings the main window forward and decides whether a site URL from elsewhere replaces its page
 * or goes to the system browser. open_bundle_page builds its script from the site's own origin.
 */
#include "site/window_actions.hpp"

#include "site/site_urls.hpp"

namespace veyla::site {

std::shared_ptr<shell::Window> show_main_window(shell::App& app) {
  auto main = app.window("main");
  if (!main) return nullptr;
  (void)main->unminimize();
  (void)main->show();
  (void)main->set_focus();
  return main;
}

void route_to_main_window(shell::App& app, const Url& url, bool force) {
  if (!is_site_url(url)) return;
  auto main = app.window("main");
  if (!main) return;
  if (!force) {
    auto current = main->url();
    if (!current) {
      open_external(app, url);
      return;
    }
    // A non-site page, such as the bundled start page, may always be replaced; a site page may be
    // replaced only when it is free.
    if (is_site_url(*current) && !is_free_main_page(current->path())) {
      open_external(app, url);
      return;
    }
  }
  if (auto shown = show_main_window(app)) (void)shown->navigate(url);
}

void open_bundle_page(shell::Window& window, std::string_view path) {
  (void)window.eval(bundle_page_script(site_origin(), path));
}

}  // namespace veyla::site
