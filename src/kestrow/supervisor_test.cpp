/*
 * Tests engine_tick, stop_engine and exit_status_text against a fake engine whose starts, requests
 * and replies the EngineRoom fixture records. The fixture's clock is advanced by hand, so restart
 * delays, the 25 s answer grace and the 30 s retry are checked to the millisecond. OrvetHandOffs
 * gathers the hand-offs to Orvet, which the supervisor makes on threads of their own. Each tick's
 * result is read back through the tray line, a copy of Ctl and the captured log.
 */
#include "kestrow/supervisor.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kestrow/engine_commands.hpp"
#include "kestrow/engine_process.hpp"
#include "tests/support/engine_room.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Collects the hand-offs to Orvet, which arrive on threads of their own.
class OrvetHandOffs {
 public:
  // The opener records only the launch flag, under the mutex, and wakes any waiter.
  OrvetOpener opener() {
    return [this](const shell::AppHandle&, const kestrow::EngineClient&, bool launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(launch);
      arrived_.notify_all();
    };
  }
  // Waits up to 10 s for at least count hand-offs, then returns everything collected so far. On a
  // timeout it returns fewer, and the caller's comparison shows the shortfall.
  std::vector<bool> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, seconds(10), [&] { return launches_.size() >= count; });
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<bool> launches_;
};

class Supervisor : public testing::EngineRoom {
 protected:
  // Every test starts with the link enabled; the one test that needs it off turns it off itself.
  Supervisor() { ctl->lock()->enabled = true; }

  void tick() { engine_tick(*app, *ctl, client, hand_offs.opener()); }
  void advance(milliseconds duration) { app->clock_.advance(duration); }
  // Returns a copy taken under the lock, so later ticks don't change what a test inspects.
  Ctl state() { return *ctl->lock(); }
  std::vector<std::string> lines_with(std::string_view text) {
    std::vector<std::string> found;
    for (const auto& line : log.lines()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  OrvetHandOffs hand_offs;
};

// notice_exit returns false, so the tick sets the off line without a status request or a start.
TEST_F(Supervisor, ADisabledLinkIsOffAndLeavesTheEngineAlone) {
  ctl->lock()->enabled = false;
  tick();
  EXPECT_EQ(line(), "Kestrow: off");
  EXPECT_TRUE(engine.starts().empty());
  EXPECT_TRUE(engine.requests().empty());
}

// The first tick's status request finds no engine, so without_answer starts one. Afterwards child
// is set and started equals now, but running stays false until a tick gets an answer.
TEST_F(Supervisor, StartsTheEngineWithItsCommandLineAndSeesItAnswer) {
  tick();
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
  ASSERT_TRUE(engine.wait_for_starts(1));
  const auto start = engine.starts()[0];
  const auto program = testing::FakeEngine::program();
  EXPECT_EQ(start["argv"], json({program.string(), "--embedded", "--no-browser", "--port",
                                 std::to_string(engine.port()), "--host", "Veyla 0.6.41"}));
  EXPECT_EQ(start["cwd"], program.parent_path().string());
  EXPECT_EQ(start["stdio_null"], true);
  EXPECT_EQ(start["inherited"], json::array());
  EXPECT_EQ(lines_with("started"),
            std::vector<std::string>{"[kestrow] engine started (pid " +
                                     std::to_string(start["pid"].get<int>()) + ") from " +
                                     program.string()});
  {
    auto started = state();
    EXPECT_TRUE(started.child);
    EXPECT_EQ(started.started, app->clock().now());
    EXPECT_FALSE(started.running);
  }

  // The second tick gets the reply. with_answer sets running, resets backoff to 5 and does not
  // adopt, because our own child exists.
  engine.reply_json("GET", "/api/status", {{"paired", true}, {"tenant_name", "Grace"}});
  tick();
  auto answered = state();
  EXPECT_TRUE(answered.running);
  EXPECT_FALSE(answered.adopted);
  EXPECT_EQ(answered.backoff, 5u);
  EXPECT_EQ(answered.status, json({{"paired", true}, {"tenant_name", "Grace"}}));
  EXPECT_EQ(line(), "Kestrow: on (Grace)");
  EXPECT_EQ(engine.starts().size(), 1u);
  EXPECT_TRUE(lines_with("already answers").empty());
}

// Each end doubles the next delay from 5 up to the 60 s cap: 5, 10, 20, 40, 60, 60. A tick 1 ms
// before restart_at leaves no child, and the tick at restart_at starts one.
TEST_F(Supervisor, ACrashingEngineIsRestartedWithGrowingDelays) {
  engine.set_mode("exit 1");
  tick();
  std::size_t starts = 1;
  ASSERT_TRUE(engine.wait_for_starts(starts));
  for (int delay : {5, 10, 20, 40, 60, 60}) {
    wait_until_our_engine_ended();
    tick();
    const std::string error =
        "The Kestrow engine stopped (exit code: 1); restarting in " + std::to_string(delay) + " s.";
    EXPECT_EQ(state().error, error);
    EXPECT_EQ(log.lines().back(), "[kestrow] " + error);
    EXPECT_EQ(line(), "Kestrow: not running");

    advance(seconds(delay) - milliseconds(1));
    tick();
    EXPECT_FALSE(state().child) << "restarted before " << delay << " s";
    advance(milliseconds(1));
    tick();
    EXPECT_TRUE(state().child) << "not restarted after " << delay << " s";
    ASSERT_TRUE(engine.wait_for_starts(++starts));
  }
}

// The answer resets a backoff of 60 to 5, so the next end plans a restart in 5 s. That end also
// clears running and the cached status.
TEST_F(Supervisor, AnAnswerBringsTheNextDelayBackToFive) {
  ctl->lock()->backoff = 60;
  tick();
  ASSERT_TRUE(engine.wait_for_starts(1));
  tick();
  ASSERT_TRUE(state().running);
  (void)state().child->terminate();
  wait_until_our_engine_ended();
  tick();
  EXPECT_EQ(state().error, "The Kestrow engine stopped (signal: 9 (SIGKILL)); restarting in 5 s.");
  EXPECT_FALSE(state().running);
  EXPECT_FALSE(state().status);
}

// The first tick finds the already-started engine answering and adopts it, with no child and no
// further start. Once that engine is killed, the next tick finds no child and no restart_at.
// without_answer then clears adopted and starts our own engine.
TEST_F(Supervisor, AdoptsAnEngineThatAlreadyAnswersAndReplacesItWhenItGoes) {
  engine.start();
  tick();
  tick();
  EXPECT_TRUE(state().adopted);
  EXPECT_TRUE(state().running);
  EXPECT_FALSE(state().child);
  EXPECT_EQ(lines_with("already answers"),
            std::vector<std::string>{"[kestrow] an engine already answers on the port; using it"});
  EXPECT_EQ(engine.starts().size(), 1u);

  engine.kill();
  tick();
  EXPECT_FALSE(state().adopted);
  EXPECT_TRUE(state().child);
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
  EXPECT_TRUE(engine.wait_for_starts(2));
}

// The 25 s grace is measured from started: at 24 s the error stays empty, and at 25 s it is set.
// The child is still kept, no second start happens, and the line stays "starting" while a child
// exists.
TEST_F(Supervisor, AStartedEngineGetsTwentyFiveSecondsToAnswer) {
  engine.set_mode("deaf");
  tick();
  ASSERT_TRUE(engine.wait_for_starts(1));
  advance(seconds(24));
  tick();
  EXPECT_EQ(state().error, "");
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
  advance(seconds(1));
  tick();
  EXPECT_EQ(state().error,
            "The Kestrow engine isn't answering (engine not reachable: Connection refused).");
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
  EXPECT_TRUE(state().child);  // still given time: it is not killed
  EXPECT_EQ(engine.starts().size(), 1u);
}

// Something on the port that trickles its status reply holds no tick: the request's deadline ends
// it as a request that failed, and the tick carries on as for a silent port.
TEST_F(Supervisor, AStatusReplyTricklingInEndsTheTickAtItsDeadline) {
  // The status request to the trickling engine runs out its deadline and counts as a failure. With
  // no child, that failure starts our own engine, the second start recorded.
  engine.start();
  engine.set_trickle("GET", "/api/status", seconds(2));
  engine.set_mode("deaf");  // our own engine, started next, never answers
  tick();
  EXPECT_TRUE(engine.wait_for_trickle());
  EXPECT_FALSE(state().running);
  EXPECT_FALSE(state().adopted);
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
  ASSERT_TRUE(engine.wait_for_starts(2));

  // Past the grace, the error reported comes from the request's read timeout.
  advance(seconds(25));
  tick();
  EXPECT_EQ(state().error,
            "The Kestrow engine isn't answering (engine read failed: Connection timed out).");
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
}

// A folder where the executable should be counts as no engine program. No restart_at is set, so
// the very next tick looks again.
TEST_F(Supervisor, WithoutTheEngineProgramItLooksAgainEveryTick) {
  testing::TempDir folder;
  std::filesystem::create_directories(folder.path() / "kestrow" / "TolvarenKestrow.exe");
  app->resources_dir = folder.path();
  tick();
  EXPECT_EQ(state().error, "The Kestrow engine isn't in this app build.");
  EXPECT_FALSE(state().restart_at);
  EXPECT_EQ(line(), "Kestrow: not running");

  app->resources_dir = testing::FakeEngine::program_folder();
  tick();
  EXPECT_TRUE(state().child);
}

// A file that isn't a program fails spawn_engine, and restart_at becomes now + 30 s. So a tick at
// 29 s logs nothing new, and the one at 30 s tries again.
TEST_F(Supervisor, AFailedStartIsTriedAgainAfterThirtySeconds) {
  testing::TempDir folder;
  folder.write("kestrow/TolvarenKestrow.exe", "not a program");
  app->resources_dir = folder.path();
  tick();
  const std::string error = "Couldn't start the Kestrow engine: Permission denied";
  EXPECT_EQ(state().error, error);
  EXPECT_EQ(lines_with("Couldn't start"), std::vector<std::string>{"[kestrow] " + error});
  EXPECT_EQ(line(), "Kestrow: not running");

  advance(seconds(29));
  tick();
  EXPECT_EQ(lines_with("Couldn't start").size(), 1u);
  advance(seconds(1));
  tick();
  EXPECT_EQ(lines_with("Couldn't start").size(), 2u);
}

// The hand-off launches only on the second counted tick. Once a window labelled orvet exists,
// counting goes on without hand-offs. A status that doesn't count resets the count to 0, and the
// count stops at 255.
TEST_F(Supervisor, OrvetStartingIsHandedOnFirstForItsPageThenForItsProgram) {
  engine.start();
  const json orvet_starting = {{"orvet", {{"state", "starting"}, {"app", false}}}};
  engine.reply_json("GET", "/api/status", orvet_starting);
  for (std::size_t count = 1; count <= 3; ++count) {
    tick();
    hand_offs.wait_for(count);  // each on a thread of its own: one at a time keeps the order
  }
  EXPECT_EQ(hand_offs.wait_for(3), (std::vector<bool>{false, true, false}));

  (void)app->build_window({.label = "orvet"});
  tick();
  EXPECT_EQ(state().orvet_ticks, 4);
  engine.reply_json("GET", "/api/status", {{"orvet", {{"state", "on"}, {"app", true}}}});
  tick();
  EXPECT_EQ(state().orvet_ticks, 0);
  EXPECT_EQ(hand_offs.wait_for(3).size(), 3u);

  ctl->lock()->orvet_ticks = 255;
  engine.reply_json("GET", "/api/status", orvet_starting);
  tick();
  EXPECT_EQ(state().orvet_ticks, 255);
}

// Ticks and enable calls run at the same time; only one engine start and one "started" log line
// may result.
TEST_F(Supervisor, OverlappingTicksStartOneEngine) {
  engine.set_mode("deaf");
  std::vector<std::jthread> ticks;
  for (int i = 0; i < 4; ++i) ticks.emplace_back([this] { tick(); });
  for (int i = 0; i < 4; ++i) {
    ticks.emplace_back([this] { (void)kestrow_set_enabled(*app, *ctl, client, true); });
  }
  // Clearing the vector joins every jthread before the checks.
  ticks.clear();
  ASSERT_TRUE(engine.wait_for_starts(1));
  std::this_thread::sleep_for(milliseconds(100));  // a second engine would have shown by now
  EXPECT_EQ(engine.starts().size(), 1u);
  EXPECT_EQ(lines_with("started").size(), 1u);
}

// The engine answered, so stop_engine sends the quit, and the child exits by itself with code 0.
// enabled and the cached status are left as they were.
TEST_F(Supervisor, StopEngineAsksARunningEngineToQuit) {
  app->real_time = true;  // the engine ends in real time, within the first polls
  tick();
  ASSERT_TRUE(engine.wait_for_starts(1));
  tick();
  auto child = state().child;
  stop_engine(*ctl, client, app->clock());
  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
  auto ended = child->try_wait();
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->code, 0);  // it quit; it was not killed
  auto stopped = state();
  EXPECT_FALSE(stopped.running || stopped.child);
  EXPECT_TRUE(stopped.enabled);
  EXPECT_TRUE(stopped.status);
}

// A deaf engine was never running, so no quit is sent; stop_engine waits out the 6 s grace and
// then kills it. The second call finds no child and running false, so it sends nothing.
TEST_F(Supervisor, StopEngineKillsAnEngineThatWasNotAnswering) {
  engine.set_mode("deaf");
  tick();
  ASSERT_TRUE(engine.wait_for_starts(1));
  auto child = state().child;
  const auto before = app->clock().now();
  stop_engine(*ctl, client, app->clock());
  EXPECT_GT(app->clock().now() - before, seconds(6));
  EXPECT_TRUE(engine.requests().empty());
  auto ended = child->try_wait();
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->signal, SIGKILL);

  stop_engine(*ctl, client, app->clock());  // a second call finds nothing to do
  EXPECT_TRUE(engine.requests().empty());
}

// closing is set under the same lock that takes the child. A tick after that finds no child, yet
// without_answer starts nothing while closing is set.
TEST_F(Supervisor, NoTickStartsAnEngineOnceItWasStoppedForTheEnd) {
  app->real_time = true;
  tick();
  ASSERT_TRUE(engine.wait_for_starts(1));
  stop_engine(*ctl, client, app->clock());
  tick();  // e.g. a command's tick that was still waiting for the lock
  (void)kestrow_set_enabled(*app, *ctl, client, true);
  std::this_thread::sleep_for(milliseconds(100));  // a second engine would have shown by now
  EXPECT_EQ(engine.starts().size(), 1u);
  EXPECT_FALSE(state().child);
}

// An adopted engine has no child, but it answered, so the quit is still sent.
TEST_F(Supervisor, StopEngineAsksAnAdoptedEngineToQuit) {
  engine.start();
  tick();
  stop_engine(*ctl, client, app->clock());
  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
}

// Codes 0 and 1 print in decimal, while the large and the negative code print as 32-bit unsigned
// hex. A signal shows its number and its name.
TEST(ExitStatusText, CodesAndSignals) {
  struct Case {
    platform::ExitStatus status;
    std::string text;
  } cases[] = {
      {{.code = 1}, "exit code: 1"},
      {{.code = 0}, "exit code: 0"},
      {{.code = static_cast<int>(0xC0000005u)}, "exit code: 0xc0000005"},
      {{.code = -1}, "exit code: 0xffffffff"},
      {{.code = std::nullopt, .signal = SIGKILL}, "signal: 9 (SIGKILL)"},
      {{.code = std::nullopt, .signal = SIGSEGV}, "signal: 11 (SIGSEGV)"},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.status), c.text);
}

}  // namespace
}  // namespace veyla::kestrow
