/*
 * Checks ReloadPacing's delays against scripted web process lifetimes, replaying each case on a
 * fresh pacing and its own clock.
 */
#include "shell/gtk/reload_pacing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veyla::shell::gtk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ReloadPacingTest, WaitsLongerEachTimeTheProcessEndsSoonAfterItsReload) {
  const struct {
    const char* name;
    // How long after the previous reload (its delay over) each process ended.
    std::vector<milliseconds> lived;
    // Trace of the third case: ends after 0, 1 and 2 s give 0, 1 and 2 s. A 30 s life reaches
    // kSettled, so the back-off resets and 0 is returned. The 29 s life after that falls within
    // it, giving 1 s again.
    std::vector<milliseconds> expected;
  } cases[] = {
      {"the first end reloads at once", {seconds(0)}, {seconds(0)}},
      {"ends at once double the wait up to the longest",
       {seconds(0), seconds(0), seconds(0), seconds(0), seconds(0), seconds(0), seconds(0)},
       {seconds(0), seconds(1), seconds(2), seconds(4), seconds(8), seconds(16), seconds(30)}},
      {"a process that lived its settling time starts the round again",
       {seconds(0), seconds(1), seconds(2), seconds(30), seconds(29)},
       {seconds(0), seconds(1), seconds(2), seconds(0), seconds(1)}},
      {"a process ended just before settling counts as ending at once",
       {seconds(0), milliseconds(29'999)},
       {seconds(0), seconds(1)}},
  };
  for (const auto& c : cases) {
    ReloadPacing pacing;
    auto reloaded = ReloadPacing::Instant{} + seconds(1000);  // the window's first page
    std::vector<milliseconds> delays;
    for (const auto lived : c.lived) {
      delays.push_back(pacing.next(reloaded + lived));
      // The next reload starts once the process has lived and its delay is over, as next records
      // it.
      reloaded += lived + delays.back();
    }
    EXPECT_EQ(delays, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace veyla::shell::gtk
