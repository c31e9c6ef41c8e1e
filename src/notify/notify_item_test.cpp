/*
 * Tests the reading of feed replies. It checks which reply shapes give nullopt, an empty list or
 * items, which elements are dropped for lacking a string id, and how each member falls back.
 * Expected values come from the item helper, whose defaults match read_notify_item's.
 */
#include "notify/notify_item.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veyla::notify {
namespace {

using Items = std::optional<std::vector<NotifyItem>>;

// The defaults mirror read_notify_item's fallbacks, so item("a") equals what reading {"id":"a"}
// yields.
NotifyItem item(std::string id, std::string title = std::string(kDefaultTitle),
                std::string body = "", std::optional<std::string> path = std::nullopt) {
  return {.id = std::move(id),
          .title = std::move(title),
          .body = std::move(body),
          .path = std::move(path)};
}

TEST(NotifyItems, OnlyAnObjectWithAnItemsArrayHasItems) {
  // Text that does not parse, whether empty, cut short, followed by more text or nested 200 deep,
  // must give nullopt. Parsable JSON of any other shape gives an empty list, and the key match is
  // exact, so "Items" is ignored.
  struct Case {
    std::string body;
    Items items;
  } cases[] = {
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"{\"items\":[", std::nullopt},
      {"{\"items\":[]} trailing", std::nullopt},
      {std::string(200, '[') + std::string(200, ']'), std::nullopt},  // nested too deep to copy
      {"null", Items(std::in_place)},
      {"[{\"id\":\"a\"}]", Items(std::in_place)},
      {"{}", Items(std::in_place)},
      {"{\"items\":null}", Items(std::in_place)},
      {"{\"items\":{\"id\":\"a\"}}", Items(std::in_place)},
      {"{\"Items\":[{\"id\":\"a\"}]}", Items(std::in_place)},
      {"{\"items\":[]}", Items(std::in_place)},
      {" {\"items\":[{\"id\":\"a\"}],\"more\":1} ", Items({item("a")})},
  };
  for (const auto& c : cases) EXPECT_EQ(read_notify_items(c.body), c.items) << c.body;
}

TEST(NotifyItems, SkipsElementsWithoutATextId) {
  EXPECT_EQ(read_notify_items(R"({"items":[
      {"id":7,"title":"a number"}, {"id":"","title":"empty"}, {"title":"none"},
      {"id":null}, {"id":["x"]}, "x", 7, null, [],
      {"id":"kept"}]})"),
            Items({item("kept")}));
}

// Both "full" elements are kept: reading never removes duplicate ids, which is left to the
// puller's seen set.
TEST(NotifyItems, ReadsTheMembersByTheirRules) {
  EXPECT_EQ(
      read_notify_items(R"({"items":[
      {"id":"full","title":"Hi","body":"There","path":"/app/x/posts","other":1},
      {"id":"only"},
      {"id":"typed","title":7,"body":null,"path":["/app"]},
      {"id":"empty","title":"","body":"","path":""},
      {"id":"any path","path":"https://elsewhere.example/app"},
      {"id":"full","title":"again"}]})"),
      Items({item("full", "Hi", "There", "/app/x/posts"), item("only"), item("typed"),
             item("empty", "", "", ""),
             item("any path", std::string(kDefaultTitle), "", "https://elsewhere.example/app"),
             item("full", "again")}));
}

}  // namespace
}  // namespace veyla::notify
