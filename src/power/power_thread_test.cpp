/*
 * Runs the real power thread on the real clock. It checks the thread's name, that a second start
 * is refused, and that stopping destroys the keep-awake request. The fake request grants
 * everything and sets a shared flag in its destructor.
 */
#include "power/power_thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "common/files.hpp"
#include "shell/menu_model.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::power {
namespace {

// Grants every request and tells when it goes, which withdraws what it holds.
class ReleasedKeepAwake : public shell::KeepAwake {
 public:
  explicit ReleasedKeepAwake(std::shared_ptr<std::atomic<bool>> released)
      : released_(std::move(released)) {}
  ~ReleasedKeepAwake() override { *released_ = true; }
  std::expected<void, std::string> set_awake(bool) override { return {}; }

 private:
  std::shared_ptr<std::atomic<bool>> released_;
};

// The real thread in real time.
class PowerThreadTest : public ::testing::Test {
 protected:
  // The tray item goes in before any start, as the thread requires.
  PowerThreadTest() { power->lock()->tray_item = tray; }
  // Stops the thread even when an assertion ended the test early.
  ~PowerThreadTest() override { thread.stop(); }

  std::expected<void, std::string> start(std::shared_ptr<std::atomic<bool>> released_flag) {
    return thread.start(real_clock(), ctl, power,
                        std::make_unique<ReleasedKeepAwake>(std::move(released_flag)));
  }

  testing::LogCapture log;
  Shared<kestrow::Ctl> ctl = make_shared_guarded<kestrow::Ctl>();
  // With mode "always" the computer is wanted awake with no reasons, so the first tick holds.
  Shared<Power> power = make_shared_guarded<Power>("always");
  std::shared_ptr<shell::ModelMenuItem> tray =
      std::make_shared<shell::ModelMenuItem>(shell::MenuItemSpec{.id = "power_state"});
  // Shared with the fake, so the flag can still be read after the thread object has destroyed the
  // fake.
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
  PowerThread thread;
};

TEST_F(PowerThreadTest, RunsUnderItsNameUntilStopped) {
  ASSERT_TRUE(start(released));
  const auto kept_awake = [&] { return tray->spec().text == "Keeping this computer awake"; };
  // The tray text changes only from a tick, so seeing it proves the worker has run at least once.
  ASSERT_TRUE(testing::wait_until(kept_awake)) << "the tray says " << tray->spec().text;
  std::vector<std::string> names;
  // Each entry under /proc/self/task is a thread of this process, and its comm file holds the name
  // followed by a newline.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    names.push_back(read_whole_file(task.path() / "comm").value_or(""));
  }
  EXPECT_THAT(names, ::testing::Contains("power\n"));
  // The refused second start must leave the first request in place, which the still-false
  // `released` flag shows.
  EXPECT_EQ(start(std::make_shared<std::atomic<bool>>(false)),
            std::unexpected(std::string("the thread power runs already")));
  EXPECT_FALSE(*released);

  // Stopping wakes the worker from its 5 s sleep, and the keep-awake request goes with it.
  thread.stop();
  EXPECT_TRUE(*released);
  // A second stop must do nothing.
  thread.stop();
}

}  // namespace
}  // namespace veyla::power
