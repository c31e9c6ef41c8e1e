#include "kestrow/supervisor_thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "common/files.hpp"
#include "kestrow/supervisor.hpp"
#include "tests/support/engine_room.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::kestrow {
namespace {

using std::chrono::seconds;

// The real thread against the stand-in engine, in real time.
class SupervisorThreadTest : public testing::EngineRoom {
 protected:
  SupervisorThreadTest() {
    app->real_time = true;
    ctl->lock()->enabled = true;
  }
  ~SupervisorThreadTest() override { supervisor.stop(); }

  // Waits for the condition, checked with `Ctl` locked.
  bool wait_for_ctl(const std::function<bool(const Ctl&)>& condition) {
    return testing::wait_until([&] { return condition(*ctl->lock()); });
  }

  SupervisorThread supervisor;
};

TEST_F(SupervisorThreadTest, StartsTheEngineAndNoticesItsDeath) {
  ASSERT_TRUE(supervisor.start(*app, ctl, client));
  ASSERT_TRUE(wait_for_ctl([this](const Ctl& state) {
    return state.running && line() == "Kestrow: running, not paired";
  })) << "the engine did not start";

  (void)ctl->lock()->child->terminate();
  ASSERT_TRUE(wait_for_ctl([this](const Ctl& state) {
    return !state.error.empty() && line() == "Kestrow: not running";
  })) << "the engine's death went unnoticed";
  EXPECT_EQ(ctl->lock()->error,
            "The Kestrow engine stopped (signal: 9 (SIGKILL)); restarting in 5 s.");

  supervisor.stop();
  EXPECT_EQ(engine.starts().size(), 1u);
}

TEST_F(SupervisorThreadTest, AdoptsARunningEngine) {
  engine.start();
  ASSERT_TRUE(supervisor.start(*app, ctl, client));
  ASSERT_TRUE(wait_for_ctl([](const Ctl& state) { return state.adopted && state.running; }))
      << "the running engine was not adopted";
  supervisor.stop();
  EXPECT_FALSE(ctl->lock()->child);
  EXPECT_EQ(engine.starts().size(), 1u);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[kestrow] an engine already answers on the port; using it"});
}

// A status reply that trickles in over minutes holds the tick: a bounded stop gives up on it, and
// once the engine has been stopped the tick ends without starting one.
TEST_F(SupervisorThreadTest, ABoundedStopGivesUpOnAHeldTick) {
  engine.start();
  ASSERT_TRUE(supervisor.start(*app, ctl, client));
  ASSERT_TRUE(wait_for_ctl([](const Ctl& state) { return state.adopted && state.running; }))
      << "the running engine was not adopted";
  engine.set_trickle("GET", "/api/status", seconds(2));
  ASSERT_TRUE(engine.wait_for_trickle());

  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_FALSE(supervisor.stop(std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, seconds(5));

  stop_engine(*ctl, client, app->clock());  // the engine quits; the reply breaks off
  EXPECT_TRUE(supervisor.stop(seconds(10)));
  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
  EXPECT_EQ(engine.starts().size(), 1u);
}

TEST_F(SupervisorThreadTest, RunsUnderItsName) {
  ctl->lock()->enabled = false;
  (void)item->set_text("");
  ASSERT_TRUE(supervisor.start(*app, ctl, client));
  const auto thread_names = [] {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      names.push_back(read_whole_file(task.path() / "comm").value_or(""));
    }
    return names;
  };
  // The first tick runs after the thread has named itself.
  ASSERT_TRUE(wait_for_ctl([this](const Ctl&) { return line() == "Kestrow: off"; }))
      << "the first tick did not run: " << line();
  EXPECT_THAT(thread_names(), ::testing::Contains("kestrow-supervi\n"));  // cut to 15 bytes
}

}  // namespace
}  // namespace veyla::kestrow
