/*
 * Tests a GtkWebWindow's Window requests through the App: a close the event handler may refuse,
 * show and hide, size, decorations and icon taken from the spec, moving, and focus events. A
 * request can return before GTK has acted on it, so each outcome is polled with wait_until, and
 * GTK state is read on the GTK thread with on_gtk_thread. EventLog records what a window's event
 * handler saw, with a lock because the handler and the test read the log on different threads.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/widgets.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::on_gtk_thread;
using testing::run_app;
using testing::shown_window_titled;
using testing::test_context;
using testing::wait_until;

// The window events a handler saw: "focus on", "focus off", "close", "other".
class EventLog {
 public:
  // The number of close requests to refuse, counting from the first; later requests are let
  // through.
  explicit EventLog(int closes_to_prevent = 0) : closes_to_prevent_(closes_to_prevent) {}

  std::function<void(WindowEvent&)> handler() {
    // Captures this, so the log must outlive the app run; the tests declare it outside run_app.
    return [this](WindowEvent& event) {
      std::lock_guard lock(mutex_);
      switch (event.kind) {
        case WindowEvent::Kind::focus_changed:
          seen_.push_back(event.focused ? "focus on" : "focus off");
          return;
        case WindowEvent::Kind::close_requested:
          seen_.push_back("close");
          // With 1: the first request sees 1 > 0 and is refused, leaving 0; the second sees 0 > 0
          // and is let through.
          event.prevent_close = closes_to_prevent_-- > 0;
          return;
        case WindowEvent::Kind::other:
          seen_.push_back("other");
          return;
      }
    };
  }
  // Returns a copy, so callers search it without holding the lock.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool saw(const std::string& event) const {
    auto all = seen();
    return std::find(all.begin(), all.end(), event) != all.end();
  }

 private:
  mutable std::mutex mutex_;
  int closes_to_prevent_;
  std::vector<std::string> seen_;
};

// "Window " + label is the title shown_window_titled looks for; no inner_size is given, so the
// size is left to the default.
WindowSpec blank(std::string label, bool visible = true) {
  return {.label = label,
          .content = *Url::parse("about:blank"),
          .title = "Window " + label,
          .visible = visible};
}

// request goes through Window::close; close_button calls gtk_window_close, which acts like a click
// on the window manager's close button.
enum class CloseBy { request, close_button };

class WindowClosing : public ::testing::TestWithParam<CloseBy> {};

// A close the handler prevents leaves the window open; the next one closes it.
TEST_P(WindowClosing, TheHandlerMayKeepTheWindowOpen) {
  EventLog events(/*closes_to_prevent=*/1);
  run_app({}, test_context(), [&](App& app) {
    auto built = app.build_window(blank("one"));
    ASSERT_TRUE(built);
    auto window = *built;
    window->on_event(events.handler());
    const auto close = [&] {
      if (GetParam() == CloseBy::request) {
        ASSERT_TRUE(window->close());
      } else {
        on_gtk_thread(app, [] { gtk_window_close(shown_window_titled("Window one")); });
      }
    };
    close();
    // The first close is refused by the handler, so the window must still exist and be visible
    // afterwards.
    ASSERT_TRUE(wait_until([&] { return events.saw("close"); }));
    // An empty round trip to the GTK thread, so the refused close has been handled before the
    // window is checked.
    on_gtk_thread(app, [] {});
    EXPECT_EQ(app.window("one"), window);
    EXPECT_EQ(window->is_visible(), true);

    close();
    ASSERT_TRUE(wait_until([&] { return app.window("one") == nullptr; }));
    // The last event, "other", comes from the window's destruction.
    EXPECT_EQ(events.seen().back(), "other");  // the window is gone
    // A request on a window that is gone fails, and its error names the window's label.
    auto late = window->show();
    ASSERT_FALSE(late);
    EXPECT_NE(late.error().find("one"), std::string::npos) << late.error();
    // Passes whether is_visible returns an error or false.
    EXPECT_FALSE(window->is_visible());
  });
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowClosing,
                         ::testing::Values(CloseBy::request, CloseBy::close_button));

TEST(GtkWebWindow, ShowAndHideFollowTheRequests) {
  run_app({}, test_context(), [](App& app) {
    auto built = app.build_window(blank("hidden", /*visible=*/false));
    ASSERT_TRUE(built);
    auto window = *built;
    const auto shown_by_gtk = [&] {
      return on_gtk_thread(app, [] { return shown_window_titled("Window hidden") != nullptr; });
    };
    // A hidden build reports false, and GTK does not list the window among the shown ones.
    EXPECT_EQ(window->is_visible(), false);
    EXPECT_FALSE(shown_by_gtk());
    ASSERT_TRUE(window->show());
    EXPECT_TRUE(wait_until([&] { return window->is_visible() == true; }));
    EXPECT_TRUE(shown_by_gtk());
    ASSERT_TRUE(window->hide());
    EXPECT_TRUE(wait_until([&] { return window->is_visible() == false; }));
    EXPECT_FALSE(shown_by_gtk());
  });
}

TEST(GtkWebWindow, TakesItsLookFromTheSpec) {
  run_app({}, test_context(), [](App& app) {
    ASSERT_TRUE(app.build_window({.label = "plain",
                                  .content = *Url::parse("about:blank"),
                                  .title = "Stage screen · Veyla",
                                  .inner_size = {960, 540},
                                  .decorations = false}));
    // The icon width is 0 when GTK has no icon for the window.
    const auto [width, height, decorated, icon_width] = on_gtk_thread(app, [] {
      GtkWindow* window = shown_window_titled("Stage screen · Veyla");
      int w = 0, h = 0;
      gtk_window_get_size(window, &w, &h);
      GdkPixbuf* icon = gtk_window_get_icon(window);
      return std::tuple(w, h, gtk_window_get_decorated(window) != 0,
                        icon ? gdk_pixbuf_get_width(icon) : 0);
    });
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    EXPECT_FALSE(decorated);
    // The icon is not set by the spec; it comes from the test context's application.
    EXPECT_GT(icon_width, 0) << "the context's icon";
  });
}

TEST(GtkWebWindow, MovesToAPositionGivenInPhysicalPixels) {
  run_app({}, test_context(), [](App& app) {
    auto built = app.build_window(blank("moved"));
    ASSERT_TRUE(built);
    // Only the request is checked at once; the move itself is polled until GTK reports (120, 240).
    ASSERT_TRUE((*built)->set_position(120, 240));
    EXPECT_TRUE(wait_until([&] {
      return on_gtk_thread(app, [] {
        int x = 0, y = 0;
        gtk_window_get_position(shown_window_titled("Window moved"), &x, &y);
        return x == 120 && y == 240;
      });
    }));
  });
}

TEST(GtkWebWindow, ReportsFocusChanges) {
  EventLog first_events;
  EventLog second_events;
  run_app({}, test_context(), [&](App& app) {
    auto first = app.build_window(blank("first"));
    auto second = app.build_window(blank("second"));
    ASSERT_TRUE(first && second);
    (*first)->on_event(first_events.handler());
    (*second)->on_event(second_events.handler());
    // Focusing the second window must give it "focus on" and the first window "focus off".
    ASSERT_TRUE((*first)->set_focus());
    ASSERT_TRUE(wait_until([&] { return first_events.saw("focus on"); }));
    ASSERT_TRUE((*second)->set_focus());
    EXPECT_TRUE(wait_until([&] { return second_events.saw("focus on"); }));
    EXPECT_TRUE(wait_until([&] { return first_events.saw("focus off"); }));
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
