/*
 * Gathers every log line into a vector for as long as the object lives, with a mutex, because
 * lines may arrive from any thread.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/log.hpp"

namespace veyla::testing {

// Collects the program's log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    log::set_sink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Clears the sink so nothing calls into a destroyed capture.
  ~LogCapture() { log::set_sink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace veyla::testing
