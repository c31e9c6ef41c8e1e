#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace veyla::notify {

// The ids of the notifications handled since the worker started; never saved.
class SeenSet {
 public:
  // More than this many at the end of a pass empty the set: its ids may show again.
  static constexpr std::size_t kMaxIds = 500;

  // Adds the id; false when it was there already.
  bool add(const std::string& id) { return ids_.insert(id).second; }

  // Runs at the end of every pass, also of one that ended early.
  void end_pass() {
    if (ids_.size() > kMaxIds) ids_.clear();
  }

 private:
  std::unordered_set<std::string> ids_;
};

}  // namespace veyla::notify
