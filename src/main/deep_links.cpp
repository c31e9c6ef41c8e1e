#include "main/deep_links.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "config/app_context.hpp"
#include "main/site_urls.hpp"

namespace veyla::desktop {

bool is_safe_app_path(std::string_view path) {
  const bool permitted_place = path == "/app" || (path.size() >= 5 && path.starts_with("/app/")) ||
                               (path.size() >= 7 && path.starts_with("/staff/"));
  return permitted_place && std::ranges::all_of(path, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '_' || c == '-';
         });
}

namespace {

std::optional<std::vector<Url>> parse_url_list(const nlohmann::json& payload) {
  if (!payload.is_array()) return std::nullopt;
  std::vector<Url> urls;
  for (const auto& element : payload) {
    if (!element.is_string()) return std::nullopt;
    auto url = Url::parse(element.get<std::string>());
    if (!url) return std::nullopt;
    urls.push_back(std::move(*url));
  }
  return urls;
}

}  // namespace

void on_deep_link_urls(shell::App& app, const nlohmann::json& payload,
                       std::atomic<bool>& reload_pending) {
  auto urls = parse_url_list(payload);
  if (!urls) return;
  for (const auto& url : *urls) open_deep_link(app, url, reload_pending);
}

void open_deep_link(shell::App& app, const Url& url, std::atomic<bool>& reload_pending) {
  if (url.scheme() != config::kDeepLinkScheme) return;
  auto main = show_main_window(app);
  if (!main) return;

  std::map<std::string, std::string> fields;  // a later pair replaces an earlier one
  for (auto& [name, value] : url.query_pairs()) fields[name] = value;
  auto path = fields.find("path");
  if (path == fields.end() || !is_safe_app_path(path->second)) return;

  auto page = site_base_url().join(path->second);
  if (!page) return;
  if (auto msg = fields.find("msg"); msg != fields.end())
    page->append_query_pair("msg", msg->second);

  reload_pending.exchange(false);
  (void)main->navigate(*page);
}

void on_second_instance(shell::App& app, const std::vector<std::string>& arguments) {
  if (auto* links = app.deep_links()) links->handle_cli_arguments(arguments);
  show_main_window(app);
}

}  // namespace veyla::desktop
