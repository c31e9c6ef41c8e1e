#pragma once

#include <optional>

#include "shell/app.hpp"
#include "shell/builder.hpp"

namespace veyla::shell {

// Asks the program whether an exit may go ahead: raises ExitRequest with the code (none when the
// last window closed). The program may hold an exit back, never a restart.
bool exit_goes_ahead(App& app, const RunEventHandler& on_run_event, std::optional<int> code);

}  // namespace veyla::shell
