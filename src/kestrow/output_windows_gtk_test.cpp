// Output windows on a screen of two monitors with a window manager (tests/support/
// two-monitor-display): the stage goes full screen on the monitor that its page names.
#include <gtest/gtest.h>

#include "kestrow/output_windows.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/web_window.hpp"

namespace veyla::kestrow {
namespace {

using shell::gtk::GtkWebWindow;
using shell::gtk::testing::HttpServer;
using shell::gtk::testing::on_gtk_thread;
using shell::gtk::testing::run_app;
using shell::gtk::testing::test_context;
using shell::gtk::testing::wait_until;

// Where the window actually ended up, as GDK reports it. monitor stays -1 when the window or its
// GDK window does not exist.
struct Placement {
  int monitor = -1;  // the monitor that holds the window
  GdkRectangle frame{};
  bool fullscreen = false;
};

Placement placement(shell::App& app, const std::string& label) {
  // The GDK calls run on the GTK thread; the label is captured by value for that call.
  return on_gtk_thread(app, [&app, label] {
    Placement found;
    auto window = std::dynamic_pointer_cast<GtkWebWindow>(app.window(label));
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window->gtk_window())) : nullptr;
    if (!gdk) return found;
    GdkDisplay* display = gdk_window_get_display(gdk);
    // GDK returns the monitor object, so its index is found by comparing it with each monitor of
    // the display.
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (gdk_display_get_monitor(display, i) == monitor) found.monitor = i;
    }
    gdk_window_get_frame_extents(gdk, &found.frame);
    found.fullscreen = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return found;
  });
}

bool full_screen_on(shell::App& app, const std::string& label, int monitor) {
  // The window manager places the window after the calls return, so the check polls until the
  // placement matches.
  return wait_until([&] {
    const auto now = placement(app, label);
    // The display is two 1920x1080 monitors side by side, so monitor n starts at x = 1920·n.
    // Monitor 1 means a frame at (1920, 0), 1920 by 1080.
    return now.monitor == monitor && now.fullscreen && now.frame.x == 1920 * monitor &&
           now.frame.y == 0 && now.frame.width == 1920 && now.frame.height == 1080;
  });
}

TEST(OutputWindowsOnTwoMonitors, TheStageGoesFullScreenOnTheNamedMonitorAndMovesWhenAskedAgain) {
  HttpServer server;
  server.page("/out/stage", "<p>stage</p>");
  const EngineClient engine(server.port());
  run_app({}, test_context(), [&](shell::App& app) {
    auto monitors = app.monitors();
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 2u) << "run under tests/support/two-monitor-display";

    open_projector_window(app, engine, *Url::parse(server.origin() + "/out/stage?screen=1"));
    EXPECT_TRUE(full_screen_on(app, "out-stage", 1));
    // The loaded page has dropped the screen pair and carries app=1 instead.
    EXPECT_EQ(app.window("out-stage")->url()->serialize(), server.origin() + "/out/stage?app=1");

    open_projector_window(app, engine, *Url::parse(server.origin() + "/out/stage?screen=0"));
    EXPECT_TRUE(full_screen_on(app, "out-stage", 0));
    // 7 is past the last monitor, so the window goes to the last one, index 1.
    open_projector_window(app, engine, *Url::parse(server.origin() + "/out/stage?screen=7"));
    EXPECT_TRUE(full_screen_on(app, "out-stage", 1)) << "a number past the last: the last";
  });
}

}  // namespace
}  // namespace veyla::kestrow
