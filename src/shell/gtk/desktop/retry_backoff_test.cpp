/*
 * Tests that RetryBackoff doubles each delay up to the longest, cuts a first delay that exceeds
 * the longest, and starts over after reset.
 */
#include "shell/gtk/desktop/retry_backoff.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veyla::shell::gtk {
namespace {

using std::chrono::milliseconds;

std::vector<milliseconds> take(RetryBackoff& backoff, int count) {
  std::vector<milliseconds> delays;
  for (int i = 0; i < count; ++i) delays.push_back(backoff.next());
  return delays;
}

TEST(RetryBackoffTest, DoublesUpToTheLongestDelay) {
  // With 300 and 1000: 300, then 600, then 2 × 600 = 1200 is cut to 1000, which then repeats.
  const struct {
    RetryDelays delays;
    std::vector<milliseconds> expected;
  } cases[] = {
      {{milliseconds(100), milliseconds(5000)},
       {milliseconds(100), milliseconds(200), milliseconds(400), milliseconds(800),
        milliseconds(1600), milliseconds(3200), milliseconds(5000), milliseconds(5000)}},
      {{milliseconds(300), milliseconds(1000)},
       {milliseconds(300), milliseconds(600), milliseconds(1000), milliseconds(1000)}},
      // A first delay past the longest is cut to it.
      {{milliseconds(900), milliseconds(500)}, {milliseconds(500), milliseconds(500)}},
  };
  for (const auto& c : cases) {
    RetryBackoff backoff(c.delays);
    // A failing case's message names its first and longest delays.
    EXPECT_EQ(take(backoff, static_cast<int>(c.expected.size())), c.expected)
        << c.delays.first.count() << " to " << c.delays.longest.count();
  }
}

TEST(RetryBackoffTest, ResetStartsAgainFromTheFirstDelay) {
  RetryBackoff backoff({milliseconds(100), milliseconds(5000)});
  (void)take(backoff, 4);
  backoff.reset();
  // After four calls the next delay would be 1600; reset brings it back to 100, and doubling
  // starts over with 200.
  EXPECT_EQ(take(backoff, 2), (std::vector<milliseconds>{milliseconds(100), milliseconds(200)}));
}

}  // namespace
}  // namespace veyla::shell::gtk
