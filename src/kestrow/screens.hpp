#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "shell/app.hpp"

namespace veyla::kestrow {

// One object per monitor, in the list's order: its name ("Display N" when it has none), its size
// in logical pixels as floating-point numbers (null when not finite), and whether it is primary.
nlohmann::json screens_json(const std::vector<shell::Monitor>& monitors);

// After every finished load of the Nimbrel page: tells the page about the monitors as
// `window.__screens`. Other windows are left alone.
void inject_screens(shell::App& app, shell::Window& window);

}  // namespace veyla::kestrow
