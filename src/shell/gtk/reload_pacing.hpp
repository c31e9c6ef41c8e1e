#pragma once

#include <chrono>
#include <optional>

#include "shell/gtk/desktop/retry_backoff.hpp"

namespace veyla::shell::gtk {

// How soon a window loads its page again after its web process ended. At once, unless the
// process started for the last reload ended within 30 s of it: a page that takes its process
// down again at once is loaded after a back-off instead, 1 s doubling up to 30 s.
class ReloadPacing {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // The wait before the reload for a web process that ended at `now`; the reload is taken to
  // start when it is over.
  std::chrono::milliseconds next(Instant now);

 private:
  RetryBackoff backoff_{{.first = std::chrono::seconds(1), .longest = std::chrono::seconds(30)}};
  std::optional<Instant> last_reload_;
};

}  // namespace veyla::shell::gtk
