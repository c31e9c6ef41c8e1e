#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace veyla::shell {

// The open windows by label, as every backend keeps them: one window per label, and the rule for
// the last window's end. Safe to use from any thread.
template <typename W>
class WindowRegistry {
 public:
  std::shared_ptr<W> find(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }

  // Fails when a window of this label is open; checked before a window is built.
  Result label_is_free(const std::string& label) const {
    if (find(label)) return std::unexpected(taken(label));
    return {};
  }

  Result add(std::shared_ptr<W> window) {
    std::lock_guard lock(mutex_);
    const std::string& label = window->label();
    if (windows_.contains(label)) return std::unexpected(taken(label));
    windows_.emplace(label, std::move(window));
    return {};
  }

  // Forgets the window (not a newer one under its label). True when it was the last one open:
  // the application then asks to exit, without a code.
  bool forget(const W& window) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window.label());
    if (found == windows_.end() || found->second.get() != &window) return false;
    windows_.erase(found);
    return windows_.empty();
  }

  bool empty() const {
    std::lock_guard lock(mutex_);
    return windows_.empty();
  }

  std::vector<std::shared_ptr<W>> all() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<W>> open;
    for (const auto& [label, window] : windows_) open.push_back(window);
    return open;
  }

 private:
  static std::string taken(const std::string& label) {
    return "a window labelled " + label + " is open already";
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<W>> windows_;  // guarded by mutex_
};

}  // namespace veyla::shell
