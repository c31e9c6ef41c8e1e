/*
 * Tests update_status through the page command, and calls is_app_quiet and set_update_tray_item
 * directly. The status tests compare the whole JSON object. The quietness test runs a table of
 * window and focus states, each on a fresh application. The tray test covers a `Upd` without a
 * stored item as well as the fixture's own.
 */
#include "update/update_status.hpp"

#include <gtest/gtest.h>

#include "tests/support/update_room.hpp"

namespace veyla::update {
namespace {

using nlohmann::json;
using std::chrono::seconds;

class UpdateStatusTest : public testing::UpdateRoom {};

TEST_F(UpdateStatusTest, BeforeAnyCheckEverythingIsEmpty) {
  auto answer = call("update_status");
  ASSERT_TRUE(answer) << answer.error();
  // nlohmann::json keeps object keys sorted by default, so the key order of the dump is fixed and
  // the whole string can be compared.
  EXPECT_EQ(answer->dump(),
            R"({"available":null,"busy":false,"checked_at":null,"checking":false,"error":"",)"
            R"("installing":false,"notes":null,"quiet":true,"ready":false,"version":"0.6.41"})");
}

TEST_F(UpdateStatusTest, ShowsTheStateAndTheEngine) {
  make_ready();
  {
    auto state = upd->lock();
    state->installing = true;
    state->notes = "Fixes";
    state->checked_at = 1700000000;
    state->error = "earlier";
  }
  // A recorder state of "recording" is what this test expects to turn busy true.
  engine_reports({{"recorder", {{"state", "recording"}}}});
  auto answer = call("update_status");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"available", "0.6.42"},
                           {"busy", true},
                           {"checked_at", 1700000000},
                           {"checking", false},
                           {"error", "earlier"},
                           {"installing", true},
                           {"notes", "Fixes"},
                           {"quiet", true},
                           {"ready", true},
                           {"version", "0.6.41"}}));
  upd->lock()->installing = false;  // no thread ends what the test set
}

TEST_F(UpdateStatusTest, QuietWhenTheMainWindowIsAwayOrLongUnfocused) {
  enum class Main { missing, hidden, visible };
  struct Case {
    std::string name;
    Main main;
    bool focused;
    std::optional<seconds> since_change;  // nullopt: no focus event yet
    bool quiet;
  } cases[] = {
      {"no main window", Main::missing, true, seconds(0), true},
      {"hidden, whatever the focus says", Main::hidden, true, seconds(0), true},
      {"visible and focused for long", Main::visible, true, seconds(7200), false},
      {"visible, never focused", Main::visible, false, std::nullopt, false},
      {"visible, unfocused 1,799 s", Main::visible, false, seconds(1799), false},
      {"visible, unfocused 1,800 s", Main::visible, false, seconds(1800), true},
  };
  for (const auto& c : cases) {
    // Each case gets a new application and new `Upd` fields, so no window or focus state carries
    // over from an earlier case.
    testing::FakeApp fresh({}, testing::program_context());
    if (c.main != Main::missing) {
      ASSERT_TRUE(fresh.build_window({.label = "main", .visible = c.main == Main::visible}));
    }
    Guarded<Upd> fields;
    {
      auto state = fields.lock();
      state->focused = c.focused;
      // Without a gap, the focus time stays empty. is_app_quiet reads that as never focused, which
      // is not quiet for a visible window.
      if (c.since_change) state->focus_changed_at = fresh.clock().now();
    }
    if (c.since_change) fresh.clock_.advance(*c.since_change);
    EXPECT_EQ(is_app_quiet(fresh, fields), c.quiet) << c.name;
  }
}

TEST_F(UpdateStatusTest, TheTrayItemChangesOnlyOnceStored) {
  Guarded<Upd> without_item;
  // This `Upd` holds no tray item, so the call returns without doing anything.
  set_update_tray_item(without_item, "Restart to update to 0.6.42", true);

  set_update_tray_item(*upd, "Restart to update to 0.6.42", true);
  EXPECT_EQ(tray->spec().text, "Restart to update to 0.6.42");
  EXPECT_TRUE(tray->spec().enabled);
}

}  // namespace
}  // namespace veyla::update
