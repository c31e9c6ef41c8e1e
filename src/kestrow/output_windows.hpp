#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/url.hpp"
#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// The first "screen" pair of the query: an optional "+" and decimal digits that fit in 64 bits.
std::optional<std::uint64_t> screen_number(const Url& url);

// The monitor at the screen number when there is one, else the last; none without monitors.
std::optional<shell::Monitor> chosen_monitor(const std::vector<shell::Monitor>& monitors,
                                             std::optional<std::uint64_t> number);

// Task body: the projector ("/out/audience") or stage ("/out/stage") output, frameless and full
// screen on the monitor that `url` names. An open one moves to that monitor. Failures are written
// to standard error as a line of their own.
void open_projector_window(shell::App& app, const EngineClient& engine, const Url& url);

// Output windows stay on the engine's pages; any other link does nothing.
bool projector_navigation_guard(const EngineClient& engine, const Url& url);

}  // namespace veyla::kestrow
