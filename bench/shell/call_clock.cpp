/*
 * Records when calls of one watched command arrive and turns the gaps between them into round-trip
 * statistics. Call watch first: arrived ignores every call while no command is watched, and
 * round_trips clears the watched command.
 */
#include "call_clock.hpp"

#include <algorithm>
#include <numeric>

namespace veyla::bench {

void CallClock::watch(std::string command) {
  command_ = std::move(command);
  arrivals_.clear();
  arrivals_.reserve(1 << 16);
}

void CallClock::arrived(std::string_view command) {
  if (!command_.empty() && command == command_)
    arrivals_.push_back(std::chrono::steady_clock::now());
}

nlohmann::json CallClock::round_trips() {
  std::vector<double> trips;
  // N arrivals give N-1 trips, so fewer than two arrivals report a count of 0.
  for (std::size_t i = 1; i < arrivals_.size(); ++i) {
    trips.push_back(
        std::chrono::duration<double, std::milli>(arrivals_[i] - arrivals_[i - 1]).count());
  }
  command_.clear();
  if (trips.empty()) return {{"count", 0}};
  std::ranges::sort(trips);
  const auto at = [&](double share) {
    // The index is the share times the count, truncated and capped at the last trip. With 10
    // trips, p50 reads trips[5] and p99 reads trips[9].
    return trips[std::min(trips.size() - 1, static_cast<std::size_t>(share * trips.size()))];
  };
  return {{"count", trips.size()},
          {"p50_ms", at(0.5)},
          {"p99_ms", at(0.99)},
          {"mean_ms", std::accumulate(trips.begin(), trips.end(), 0.0) / trips.size()},
          {"max_ms", trips.back()}};
}

}  // namespace veyla::bench
