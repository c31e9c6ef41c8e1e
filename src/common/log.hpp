#pragma once

#include <functional>
#include <string_view>

namespace veyla::log {

// Writes one line to standard error: "[area] message", or the bare message when area is empty.
void line(std::string_view area, std::string_view message);

// Tests capture the lines (each without its line feed); an empty sink restores standard error.
using Sink = std::function<void(std::string_view)>;
void set_sink(Sink sink);

}  // namespace veyla::log
