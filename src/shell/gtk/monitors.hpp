#pragma once

#include <vector>

#include "shell/window.hpp"

namespace veyla::shell::gtk {

// The display's monitors in the display's order, in physical pixels. GTK thread only.
std::vector<Monitor> list_monitors();

}  // namespace veyla::shell::gtk
