#include "kestrow/supervisor_thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/engine_room.hpp"
#include "tests/support/thread_names.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::kestrow {
namespace {

using std::chrono::seconds;
using ::testing::Contains;
using ::testing::Not;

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

// A status reply that trickles in over minutes holds a tick only until the request's deadline:
// stopping waits for that tick, which ends as a request that failed.
TEST_F(SupervisorThreadTest, StopWaitsForATickHeldByATricklingReply) {
  engine.start();
  ASSERT_TRUE(supervisor.start(*app, ctl, client));
  ASSERT_TRUE(wait_for_ctl([](const Ctl& state) { return state.adopted && state.running; }))
      << "the running engine was not adopted";
  engine.set_trickle("GET", "/api/status", seconds(2));
  ASSERT_TRUE(engine.wait_for_trickle());

  supervisor.stop();
  EXPECT_FALSE(ctl->lock()->running);
  EXPECT_THAT(testing::thread_names(), Not(Contains("kestrow-supervi")));
}

TEST_F(SupervisorThreadTest, RunsUnderItsName) {
  ctl->lock()->enabled = false;
  (void)item->set_text("");
  ASSERT_TRUE(supervisor.start(*app, ctl, client));
  // The first tick runs after the thread has named itself.
  ASSERT_TRUE(wait_for_ctl([this](const Ctl&) { return line() == "Kestrow: off"; }))
      << "the first tick did not run: " << line();
  EXPECT_THAT(testing::thread_names(), Contains("kestrow-supervi"));  // cut to 15 bytes
}

}  // namespace
}  // namespace veyla::kestrow
