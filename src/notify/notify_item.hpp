#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyla::notify {

// The title of a notification that names none: the product's name.
inline constexpr std::string_view kDefaultTitle = "Veyla";

// One notification of the site's feed.
struct NotifyItem {
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> path;  // any text; whether it opens is decided on display

  bool operator==(const NotifyItem&) const = default;
};

// An element of the feed's "items": nullopt without a non-empty text `id`. A `title` or `body`
// that is missing or not a text gives "Veyla" or an empty body; `path` is kept when it is a text.
std::optional<NotifyItem> read_notify_item(const nlohmann::json& element);

// The usable items of a feed reply, in order; nullopt when the body is not JSON. Any shape but
// an object whose "items" is an array gives no items.
std::optional<std::vector<NotifyItem>> read_notify_items(std::string_view body);

}  // namespace veyla::notify
