#pragma once

#include <obs.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/wait_until.hpp"

namespace tolvaren::obs_testing {

struct LogLine {
  int level;
  std::string text;
};

// The real libobs, headless, with its log captured. libobs keeps loaded modules and their state
// until the process ends, so a process runs one session: one test per process (as CTest runs
// them). Needs an X display (xvfb-run).
class ObsSession {
 public:
  // Without `speakers` OBS Studio has no audio output.
  explicit ObsSession(std::optional<speaker_layout> speakers = SPEAKERS_STEREO);
  ObsSession(const ObsSession&) = delete;
  ObsSession& operator=(const ObsSession&) = delete;
  // Drains libobs's queues, then shuts it down.
  ~ObsSession();

  // Waits until the audio and destroy queues have run what was queued so far (released
  // sources are destroyed on the destroy queue).
  void drain() const;

  // Opens and initialises a module file; post-load runs with `finish_loading`.
  obs_module_t* load_module(const std::string& path);
  void finish_loading();

  bool logged(int level, std::string_view text) const;

 private:
  static void capture_log(int level, const char* format, va_list args, void* param);

  mutable std::mutex log_lock_;
  std::vector<LogLine> log_;
};

// Polls until the condition holds or the time-out passes: the program's tests' own wait.
using veyla::testing::wait_until;

}  // namespace tolvaren::obs_testing
