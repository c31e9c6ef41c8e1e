/*
 * Tests that copies of a handle share one lifeline, and that release blocks until a use holding
 * the shared lock has finished.
 */
#include "shell/app_handle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/support/test_app.hpp"

namespace veyla::shell {
namespace {

TEST(AppHandle, UsesRunUntilTheApplicationLetsGo) {
  auto app = testing::make_fake_app();
  const AppHandle handle(*app);
  const AppHandle copy = handle;
  App* seen = nullptr;
  EXPECT_TRUE(copy.with([&](App& running) { seen = &running; }));
  EXPECT_EQ(seen, app.get());

  // Releasing through the original stops the copy as well, since both hold the same Lifeline.
  handle.release();
  bool ran = false;
  EXPECT_FALSE(copy.with([&](App&) { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(AppHandle, LettingGoWaitsForAUseInProgress) {
  auto app = testing::make_fake_app();
  const AppHandle handle(*app);
  std::promise<void> entered;
  std::promise<void> finish;
  std::atomic<bool> use_done{false};
  std::thread user([&] {
    handle.with([&](App&) {
      entered.set_value();
      finish.get_future().wait();
      use_done = true;
    });
  });
  entered.get_future().wait();
  auto released = std::async(std::launch::async, [&] {
    handle.release();
    return use_done.load();
  });
  // While the user thread holds the shared lock inside its use, release cannot take the exclusive
  // lock, so the future is still pending after 50 ms.
  EXPECT_EQ(released.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  finish.set_value();
  EXPECT_TRUE(released.get()) << "released only after the use had ended";
  user.join();
}

}  // namespace
}  // namespace veyla::shell
