#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace veyla::bench {

// The times between arrivals of one command's calls. While a page makes its calls one after the
// other, each such time is one whole round trip (the answer back, the page's next call out), read
// on a clock far finer than the page's own, which WebKitGTK steps by whole milliseconds.
class CallClock {
 public:
  // Starts over, watching `command`.
  void watch(std::string command);
  void arrived(std::string_view command);
  // {"count", "p50_ms", "p99_ms", "mean_ms", "max_ms"} of the round trips; stops watching.
  nlohmann::json round_trips();

 private:
  std::string command_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
};

}  // namespace veyla::bench
