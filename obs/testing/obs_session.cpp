/*
 * Starts libobs at most once per process, retrying startup a few times, and optionally resets
 * audio to 48 kHz with the given speakers. Every log line is captured into a list that logged
 * searches. The destructor clears every output channel, drains the audio and destroy queues, and
 * only then shuts libobs down and removes the log handler.
 */
#include "testing/obs_session.hpp"

#include <util/base.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace tolvaren::obs_testing {

namespace {

// Set by the first construction and never cleared, so even an ended session blocks a second one.
std::atomic<bool> started_in_this_process{false};

constexpr std::uint32_t kOutputChannels = MAX_CHANNELS;
constexpr int kStartAttempts = 5;

// Xvfb now and then refuses a connection while many clients connect at once (tests run in
// parallel); libobs then fails to start, cleans up, and can be started again.
bool start_libobs() {
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    if (obs_startup("en-US", nullptr, nullptr)) return true;
    // Sleeps 100 ms times the attempt number after each failure, 1.5 s in all if all five attempts
    // fail.
    std::this_thread::sleep_for(attempt * std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

ObsSession::ObsSession(std::optional<speaker_layout> speakers) {
  if (started_in_this_process.exchange(true)) {
    throw std::logic_error(
        "libobs runs once per process: run one test per process (as ctest does)");
  }
  // Installed before startup, so startup's own messages are captured too.
  base_set_log_handler(capture_log, this);
  if (!start_libobs()) {
    throw std::runtime_error("obs_startup failed (libobs needs an X display: run under xvfb-run)");
  }
  if (speakers) {
    // Only rate and speakers are set; every other field of obs_audio_info is zero.
    const obs_audio_info audio{.samples_per_sec = 48000, .speakers = *speakers};
    if (!obs_reset_audio(&audio)) throw std::runtime_error("obs_reset_audio failed");
  }
}

ObsSession::~ObsSession() {
  // Output sources are released first, so they can be destroyed on the queues that drain then
  // waits for.
  for (std::uint32_t channel = 0; channel < kOutputChannels; ++channel) {
    obs_set_output_source(channel, nullptr);
  }
  drain();
  obs_shutdown();
  base_set_log_handler(nullptr, nullptr);
}

void ObsSession::drain() const {
  const auto nothing = [](void*) {};
  // The queued tasks do nothing; they are queued with wait set, so each call returns once its
  // queue has reached them.
  if (obs_get_audio() != nullptr) obs_queue_task(OBS_TASK_AUDIO, nothing, nullptr, true);
  obs_queue_task(OBS_TASK_DESTROY, nothing, nullptr, true);
}

obs_module_t* ObsSession::load_module(const std::string& path) {
  obs_module_t* module = nullptr;
  if (obs_open_module(&module, path.c_str(), nullptr) != MODULE_SUCCESS) {
    throw std::runtime_error("couldn't open module " + path);
  }
  if (!obs_init_module(module)) throw std::runtime_error("couldn't initialise module " + path);
  return module;
}

void ObsSession::finish_loading() { obs_post_load_modules(); }

bool ObsSession::logged(int level, std::string_view text) const {
  const std::lock_guard guard(log_lock_);
  return std::ranges::any_of(
      log_, [&](const LogLine& line) { return line.level == level && line.text == text; });
}

void ObsSession::capture_log(int level, const char* format, va_list args, void* param) {
  char text[4096];
  // A message longer than 4095 characters is truncated.
  std::vsnprintf(text, sizeof text, format, args);
  // Passed on, so a failing test shows what libobs said.
  std::fprintf(stderr, "libobs %d: %s\n", level, text);
  auto* session = static_cast<ObsSession*>(param);
  const std::lock_guard guard(session->log_lock_);
  // The handler can run on libobs's threads while a test calls logged, hence the lock.
  session->log_.push_back({level, text});
}

}  // namespace tolvaren::obs_testing
