#pragma once

#include <gdk/gdk.h>

#include <expected>
#include <string>
#include <string_view>

namespace veyla::shell::gtk {

struct Accelerator {
  guint key = 0;  // a GDK key value
  GdkModifierType modifiers = GdkModifierType(0);
  bool operator==(const Accelerator&) const = default;
};

// Reads a menu accelerator written as modifiers and one key joined by "+" ("CmdOrCtrl+Shift+H",
// "Ctrl+,"). "CmdOrCtrl" is the Ctrl key here; names are not case-sensitive.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace veyla::shell::gtk
