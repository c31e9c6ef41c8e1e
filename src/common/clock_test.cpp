/*
 * Checks that ManualClock starts at one fixed instant, moves both times together under sleep and
 * advance, and keeps every advance made from many threads. Also checks that the real clock really
 * sleeps and wakes on a stop request.
 */
#include "common/clock.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace veyla {
namespace {

using std::chrono::milliseconds;

TEST(ManualClockTest, StartsAtTheSameFixedInstantAwayFromTheEpoch) {
  const ManualClock a;
  const ManualClock b;
  EXPECT_EQ(a.now(), b.now());
  EXPECT_EQ(a.wall_now(), b.wall_now());
  // Default-constructed time points are the epochs, which the constructor keeps away from.
  EXPECT_NE(a.now(), Clock::Instant{});
  EXPECT_NE(a.wall_now(), Clock::WallTime{});
}

TEST(ManualClockTest, SleepAndAdvanceMoveBothClocksAtOnce) {
  ManualClock clock;
  const auto start = clock.now();
  const auto wall_start = clock.wall_now();
  const auto real_start = std::chrono::steady_clock::now();

  // 60,000 ms of sleep plus 500 ms of advance gives 60,500 ms on both clocks.
  clock.sleep_for(milliseconds(60'000));
  clock.advance(milliseconds(500));

  EXPECT_EQ(clock.now() - start, milliseconds(60'500));
  EXPECT_EQ(clock.wall_now() - wall_start, milliseconds(60'500));
  // Real elapsed time stays small, showing the one-minute sleep did not block.
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(5));
}

TEST(ManualClockTest, SetWallLeavesTheMonotonicClockAlone) {
  ManualClock clock;
  const auto start = clock.now();
  const auto wall = std::chrono::sys_days(std::chrono::year(2030) / 1 / 1);
  clock.set_wall(wall);
  EXPECT_EQ(clock.wall_now(), wall);
  EXPECT_EQ(clock.now(), start);
}

TEST(ManualClockTest, AdvancesFromManyThreadsAddUp) {
  ManualClock clock;
  const auto start = clock.now();
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&clock] {
      for (int i = 0; i < 1000; ++i) clock.advance(milliseconds(1));
    });
  }
  // Clearing the vector joins all eight threads before the read, so the total is 8 × 1000 × 1 ms =
  // 8000 ms.
  threads.clear();
  EXPECT_EQ(clock.now() - start, milliseconds(8000));
}

TEST(RealClockTest, SleepsForReal) {
  Clock& clock = real_clock();
  // real_clock returns the same static instance on every call.
  EXPECT_EQ(&clock, &real_clock());
  const auto start = clock.now();
  clock.sleep_for(milliseconds(20));
  EXPECT_GE(clock.now() - start, milliseconds(20));
}

TEST(RealClockTest, AStopRequestEndsAStoppableSleep) {
  std::stop_source stop;
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(milliseconds(50));
    stop.request_stop();
  });
  // Without the wake-up this would sleep for an hour (and the test run would time out).
  real_clock().sleep_for(std::chrono::hours(1), stop.get_token());
  EXPECT_TRUE(stop.stop_requested());
}

TEST(ManualClockTest, AStoppableSleepAdvancesUnlessAlreadyStopped) {
  ManualClock clock;
  const auto start = clock.now();
  std::stop_source stop;
  clock.sleep_for(milliseconds(3000), stop.get_token());
  EXPECT_EQ(clock.now() - start, milliseconds(3000));
  stop.request_stop();
  // With the stop already requested this sleep is skipped, so the total stays at the first 3000
  // ms.
  clock.sleep_for(milliseconds(3000), stop.get_token());
  EXPECT_EQ(clock.now() - start, milliseconds(3000));
}

}  // namespace
}  // namespace veyla
