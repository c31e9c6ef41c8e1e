/*
 * Raises ExitRequest through the handler and lets it hold back any code except kRestartExitCode;
 * with no handler, the exit goes ahead.
 */
#include "shell/exit_request.hpp"

#include <variant>

namespace veyla::shell {

bool exit_goes_ahead(App& app, const RunEventHandler& on_run_event, std::optional<int> code) {
  RunEvent event = ExitRequest{.code = code};
  if (on_run_event) on_run_event(app, event);
  return !std::get<ExitRequest>(event).prevent || code == kRestartExitCode;
}

}  // namespace veyla::shell
