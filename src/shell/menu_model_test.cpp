/*
 * Tests ModelMenuItem listeners. A listener runs only when a setter really changes the item, and
 * stops once its subscription is dropped. Neither the subscription nor the listener keeps the item
 * alive.
 */
#include "shell/menu_model.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace veyla::shell {
namespace {

TEST(ModelMenuItemTest, ListenersHearRealChangesUntilTheirSubscriptionGoes) {
  auto item = std::make_shared<ModelMenuItem>(MenuItemSpec{.id = "kes_state", .text = "Off"});
  int heard = 0;
  std::string text_heard;
  auto subscription = item->listen([&] {
    ++heard;
    text_heard = item->spec().text;  // a listener may read the item back
  });

  ASSERT_TRUE(item->set_text("Running"));
  // Setting the text the item already has still succeeds, but it must not call the listener, so
  // heard ends at 2, not 3.
  ASSERT_TRUE(item->set_text("Running"));  // no change, no call
  ASSERT_TRUE(item->set_enabled(false));
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(text_heard, "Running");
  EXPECT_FALSE(item->spec().enabled);

  subscription.reset();
  ASSERT_TRUE(item->set_text("Stopped"));
  EXPECT_EQ(heard, 2);
}

TEST(ModelMenuItemTest, ASubscriptionMayOutliveItsItem) {
  auto item = std::make_shared<ModelMenuItem>(MenuItemSpec{.id = "quit", .text = "Quit"});
  const std::weak_ptr<ModelMenuItem> watched = item;
  auto calls = std::make_shared<int>(0);
  auto subscription = item->listen([calls] { ++*calls; });

  item.reset();
  EXPECT_TRUE(watched.expired()) << "the subscription must not keep its item alive";
  // Only the test's own copy of calls remains, so the listener and its capture were destroyed with
  // the item.
  EXPECT_EQ(calls.use_count(), 1) << "the listener goes with its item";

  subscription.reset();  // nothing left to remove it from
  EXPECT_EQ(*calls, 0);
}

}  // namespace
}  // namespace veyla::shell
