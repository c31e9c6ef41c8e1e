#pragma once

#include <chrono>

namespace veyla::shell::gtk {

// How long to wait between attempts: `first` after the first failure, doubling up to `longest`.
struct RetryDelays {
  std::chrono::milliseconds first{100};
  std::chrono::milliseconds longest{std::chrono::seconds(5)};
};

class RetryBackoff {
 public:
  explicit RetryBackoff(RetryDelays delays) : delays_(delays), next_(delays.first) {}

  // The wait before the next attempt; each call doubles the one after it.
  std::chrono::milliseconds next();
  // Back to the first delay, for a new round of attempts.
  void reset() { next_ = delays_.first; }

 private:
  RetryDelays delays_;
  std::chrono::milliseconds next_;
};

}  // namespace veyla::shell::gtk
