/*
 * Turns a deep link's query into a site page. The payload is read as a list of URLs, and the
 * link's path field is checked against a narrow pattern before it is joined onto the site base.
 */
#include "site/deep_link_page.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace veyla::site {

bool is_safe_app_path(std::string_view path) {
  // "/app" itself or anything under /app/ or /staff/ passes this check; then every character must
  // be a letter, digit, '/', '_' or '-', so "/app/../x" fails.
  const bool permitted_place = path == "/app" || (path.size() >= 5 && path.starts_with("/app/")) ||
                               (path.size() >= 7 && path.starts_with("/staff/"));
  return permitted_place && std::ranges::all_of(path, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '_' || c == '-';
         });
}

std::optional<std::vector<Url>> read_deep_link_urls(const nlohmann::json& payload) {
  // An empty array gives an empty list; a single non-string or unparsable element rejects the
  // whole payload.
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

std::optional<Url> deep_link_page(const Url& link, const Url& site_base) {
  std::map<std::string, std::string> fields;  // a later pair replaces an earlier one
  // For example, a query of path=/app/a&path=/app/b&msg=hi asks for /app/b, with msg=hi passed on.
  for (auto& [name, value] : link.query_pairs()) fields[name] = value;
  auto path = fields.find("path");
  if (path == fields.end() || !is_safe_app_path(path->second)) return std::nullopt;

  auto page = site_base.join(path->second);
  if (!page) return std::nullopt;
  if (auto msg = fields.find("msg"); msg != fields.end())
    page->append_query_pair("msg", msg->second);
  return page;
}

}  // namespace veyla::site
