// Feed replies come from the network: reading any of them must never crash, every item it gives
// has an id, and the items survive being written as a reply and read again.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "notify/notify_item.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veyla::notify::read_notify_items;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto items = read_notify_items(text);
  if (!items) return 0;
  auto list = nlohmann::json::array();
  for (const auto& item : *items) {
    if (item.id.empty()) __builtin_trap();
    nlohmann::json element{{"id", item.id}, {"title", item.title}, {"body", item.body}};
    if (item.path) element["path"] = *item.path;
    list.push_back(std::move(element));
  }
  if (read_notify_items(nlohmann::json{{"items", list}}.dump()) != items) __builtin_trap();
  return 0;
}
