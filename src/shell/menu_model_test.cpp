#include "shell/menu_model.hpp"

#include <gtest/gtest.h>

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
  auto subscription = item->listen([] {});
  item.reset();
  subscription.reset();  // nothing left to remove it from
}

}  // namespace
}  // namespace veyla::shell
