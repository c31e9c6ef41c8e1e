/*
 * Lists the default display's monitors, turning each one's GTK geometry from logical into physical
 * pixels by the monitor's integer scale factor and marking the one GTK reports as primary.
 */
#include "shell/gtk/monitors.hpp"

#include <gtk/gtk.h>

#include <string>

namespace veyla::shell::gtk {

namespace {

std::string monitor_name(GdkMonitor* monitor) {
  const char* model = gdk_monitor_get_model(monitor);
  // A monitor without a model gets an empty name instead of a null pointer.
  return model ? model : "";
}

}  // namespace

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  // Without a default display the list is empty.
  if (!display) return monitors;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);  // logical pixels
    // Example: a logical 1280x720 area at (1280, 0) with scale 2 becomes 2560x1440 at (2560, 0).
    const int scale = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({.name = monitor_name(monitor),
                        .x = area.x * scale,
                        .y = area.y * scale,
                        .width = area.width * scale,
                        .height = area.height * scale,
                        .scale_factor = static_cast<double>(scale),
                        .primary = monitor == primary});
  }
  return monitors;
}

}  // namespace veyla::shell::gtk
