/*
 * Reads the feed's JSON reply into NotifyItem values and skips elements it cannot use.
 * read_notify_items parses with parse_bounded_json, and a discarded parse is its only nullopt.
 * Otherwise it walks "items" through read_notify_item, which fills absent or non-string members
 * with defaults.
 */
#include "notify/notify_item.hpp"

#include "common/json_bounded.hpp"

namespace veyla::notify {

namespace {

// An absent member and one of another type both give nullopt, so a title of 7 is treated like no
// title at all.
std::optional<std::string> text_member(const nlohmann::json& object, const char* name) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

std::optional<NotifyItem> read_notify_item(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = text_member(element, "id");
  if (!id || id->empty()) return std::nullopt;
  return NotifyItem{.id = std::move(*id),
                    .title = text_member(element, "title").value_or(std::string(kDefaultTitle)),
                    .body = text_member(element, "body").value_or(""),
                    .path = text_member(element, "path")};
}

std::optional<std::vector<NotifyItem>> read_notify_items(std::string_view body) {
  const nlohmann::json reply = parse_bounded_json(body);
  if (reply.is_discarded()) return std::nullopt;
  std::vector<NotifyItem> items;
  // Valid JSON of another shape, such as null or a bare array, gives an empty list rather than
  // nullopt.
  if (!reply.is_object()) return items;
  const auto list = reply.find("items");
  if (list == reply.end() || !list->is_array()) return items;
  for (const auto& element : *list) {
    if (auto item = read_notify_item(element)) items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace veyla::notify
