/*
 * Tests that the window-state plugin saves each window's size, position, maximized, decoration and
 * fullscreen state to a JSON file in the app data directory, and applies them when a window of the
 * same label is built in a later run. Excluded labels and visibility are never stored. Both runs
 * of a test share one test_context, so the second run reads what the first wrote. GTK calls go
 * through on_gtk_thread, and results are polled with wait_until rather than read once. Without the
 * plugin no state file is written at all.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "common/files.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/widgets.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::on_gtk_thread;
using testing::run_app;
using testing::shown_window_titled;
using testing::shown_windows;
using testing::test_context;
using testing::wait_until;
using Flag = WindowStatePlugin::Flag;

// Remembers all five flags, skips the "out-stage" label and saves to the same file name that
// saved_state reads.
AppBuilder remembering_builder() {
  AppBuilder builder;
  builder.plugin(WindowStatePlugin{.remembered = Flag::size | Flag::position | Flag::maximized |
                                                 Flag::decorations | Flag::fullscreen,
                                   .excluded_labels = {"out-stage"},
                                   .file_name = ".window-state.json"});
  return builder;
}

// The title is the label itself, because placement_of finds windows by title; 640x480 is the size
// a window without remembered state must come back with.
WindowSpec window(const std::string& label, bool visible = true) {
  return {.label = label,
          .content = *Url::parse("about:blank"),
          .title = label,
          .inner_size = {640, 480},
          .visible = visible};
}

// The defaulted == lets the whole placement be compared at once, and operator<< makes a failing
// check print it, e.g. "1000x700+50+70 bare".
struct Placement {
  int width = 0, height = 0, x = 0, y = 0;
  bool decorated = true;
  bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << p.width << "x" << p.height << "+" << p.x << "+" << p.y
             << (p.decorated ? " decorated" : " bare");
}

// What GTK has for the window of that title; it need not be shown. GTK thread.
Placement placement_of(const std::string& title) {
  // Shown windows are searched first; if several match the title, the last one found wins.
  GtkWindow* found = nullptr;
  for (GtkWindow* window : shown_windows(GTK_TYPE_WINDOW)) {
    if (title == gtk_window_get_title(window)) found = window;
  }
  // Then every toplevel is searched, hidden ones included, stopping at the first match; a toplevel
  // may have no title, hence the null check.
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item && !found; item = item->next) {
    const char* shown = gtk_window_get_title(GTK_WINDOW(item->data));
    if (shown && title == shown) found = GTK_WINDOW(item->data);
  }
  g_list_free(all);
  Placement placement;
  // A window with this title must exist by now; every read below uses it.
  gtk_window_get_size(found, &placement.width, &placement.height);
  gtk_window_get_position(found, &placement.x, &placement.y);
  placement.decorated = gtk_window_get_decorated(found);
  return placement;
}

// A missing file gives a null value and unparsable text gives a discarded value, because
// exceptions are off; contains() is false on both, so a poll just keeps waiting.
nlohmann::json saved_state(App& app) {
  auto text = read_whole_file(*app.app_data_dir() / ".window-state.json");
  return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
}

TEST(WindowStateMemory, AWindowComesBackAsItWasLeftButExcludedOnesDoNot) {
  const auto context = test_context();  // both runs are the same application
  // 1000x700 at (50, 70), without decorations: far from the spec's 640x480, so a restored window
  // cannot match it by chance.
  const Placement moved{1000, 700, 50, 70, false};

  run_app(remembering_builder(), context, [&](App& app) {
    ASSERT_TRUE(app.build_window(window("main")));
    ASSERT_TRUE(app.build_window(window("out-stage")));
    on_gtk_thread(app, [&] {
      for (const char* title : {"main", "out-stage"}) {
        GtkWindow* shown = shown_window_titled(title);
        gtk_window_resize(shown, moved.width, moved.height);
        gtk_window_move(shown, moved.x, moved.y);
        gtk_window_set_decorated(shown, FALSE);
      }
    });
    // Polls the file until main's entry shows the new width, x and lost decorations; the first run
    // must not end before the state is on disk.
    ASSERT_TRUE(wait_until([&] {
      auto state = saved_state(app);
      return state.contains("main") && state["main"].value("width", 0) == moved.width &&
             state["main"].value("x", -1) == moved.x &&
             state["main"].value("decorated", true) == false;
    })) << saved_state(app).dump();
  });

  run_app(remembering_builder(), context, [&](App& app) {
    const auto state = saved_state(app);
    EXPECT_FALSE(state.contains("out-stage")) << state.dump();
    // Only geometry is kept: visibility stays out of the file even though main was shown when the
    // first run saved it.
    EXPECT_FALSE(state["main"].contains("visible")) << state.dump();

    // Built hidden this time: whether it shows is the program's choice, never remembered.
    ASSERT_TRUE(app.build_window(window("main", /*visible=*/false)));
    ASSERT_TRUE(app.build_window(window("out-stage")));
    // Remembered state does not show a window that was built hidden.
    EXPECT_EQ(app.window("main")->is_visible(), false);
    ASSERT_TRUE(app.window("main")->show());
    ASSERT_TRUE(wait_until(
        [&] { return on_gtk_thread(app, [] { return shown_window_titled("main") != nullptr; }); }));
    // Once shown, main has exactly the size, position and bare frame it was left with in the first
    // run.
    EXPECT_EQ(on_gtk_thread(app, [] { return placement_of("main"); }), moved);
    // The excluded window comes back from its spec alone: 640x480 and decorated.
    const auto fresh = on_gtk_thread(app, [] { return placement_of("out-stage"); });
    EXPECT_EQ(fresh.width, 640);
    EXPECT_EQ(fresh.height, 480);
    EXPECT_TRUE(fresh.decorated);
  });
}

// With the default builder, no plugin is installed, so resizing a window must leave nothing on
// disk.
TEST(WindowStateMemory, WithoutThePluginNothingIsKept) {
  const auto context = test_context();
  run_app({}, context, [&](App& app) {
    ASSERT_TRUE(app.build_window(window("main")));
    on_gtk_thread(app, [] { gtk_window_resize(shown_window_titled("main"), 900, 650); });
    ASSERT_TRUE(wait_until(
        [&] { return on_gtk_thread(app, [] { return placement_of("main").width == 900; }); }));
  });
  // Checked after run_app returns, so a save made while the app shut down is caught too; the path
  // is built by hand because no App exists any more.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(g_get_user_data_dir()) /
                                       context.app_config.identifier / ".window-state.json"));
}

}  // namespace
}  // namespace veyla::shell::gtk
