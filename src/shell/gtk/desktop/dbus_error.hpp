#pragma once

#include <gio/gio.h>

#include <string>

namespace veyla::shell::gtk {

// The text of a D-Bus failure without GDBus's "GDBus.Error:name: " prefix.
std::string dbus_error_text(GError* error);

}  // namespace veyla::shell::gtk
