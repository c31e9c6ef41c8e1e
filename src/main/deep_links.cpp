/*
 * Routes deep links and second starts to the main window. Only URLs with the program's deep-link
 * scheme are handled. Each one shows the main window and, once a page is derived from the link,
 * clears the pending-reload flag and navigates there.
 */
#include "main/deep_links.hpp"

#include "config/app_context.hpp"
#include "site/deep_link_page.hpp"
#include "site/site_urls.hpp"
#include "site/window_actions.hpp"

namespace veyla::program {

void on_deep_link_urls(shell::App& app, const nlohmann::json& payload,
                       std::atomic<bool>& reload_pending) {
  auto urls = site::read_deep_link_urls(payload);
  // A payload that cannot be read opens nothing, not even its valid URLs.
  if (!urls) return;
  for (const auto& url : *urls) open_deep_link(app, url, reload_pending);
}

void open_deep_link(shell::App& app, const Url& url, std::atomic<bool>& reload_pending) {
  if (url.scheme() != config::kDeepLinkScheme) return;
  auto main = site::show_main_window(app);
  if (!main) return;

  auto page = site::deep_link_page(url, site::site_base_url());
  if (!page) return;
  // The flag is cleared only when a page was found, so refused links leave it set.
  reload_pending.exchange(false);
  (void)main->navigate(*page);
}

void on_second_instance(shell::App& app, const std::vector<std::string>& arguments) {
  if (auto* links = app.deep_links()) links->handle_cli_arguments(arguments);
  site::show_main_window(app);
}

}  // namespace veyla::program
