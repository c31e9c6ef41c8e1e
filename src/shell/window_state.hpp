#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "shell/builder.hpp"

namespace veyla::shell {

// What is remembered of one window; a property is absent when it is not remembered.
struct WindowGeometry {
  std::optional<int> width;  // inner size, logical pixels
  std::optional<int> height;
  std::optional<int> x;  // top-left corner, logical pixels
  std::optional<int> y;
  std::optional<bool> maximized;
  std::optional<bool> fullscreen;
  std::optional<bool> decorated;
  bool operator==(const WindowGeometry&) const = default;
};

// The windows' remembered properties, kept from run to run in one JSON file. Visibility is never
// remembered; excluded labels are neither restored nor recorded. Safe to use from any thread.
class WindowStateStore {
 public:
  // Reads the file; a missing or unreadable one starts empty.
  WindowStateStore(std::filesystem::path file, const WindowStatePlugin& settings);

  // The remembered properties of the label's window, if any.
  std::optional<WindowGeometry> restored(const std::string& label) const;
  // Keeps the properties that are remembered; the others, and excluded labels, are dropped.
  void record(const std::string& label, const WindowGeometry& geometry);
  // Writes the file atomically; the last call writes the newest state.
  Result save();

 private:
  WindowGeometry remembered_part(const WindowGeometry& geometry) const;

  const std::filesystem::path file_;
  const std::uint32_t remembered_;
  const std::set<std::string> excluded_;

  mutable std::mutex mutex_;
  std::map<std::string, WindowGeometry> windows_;  // guarded by mutex_
  std::mutex write_mutex_;                         // one writer at a time
};

}  // namespace veyla::shell
