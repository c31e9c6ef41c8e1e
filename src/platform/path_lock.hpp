#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace veyla::platform {

// An exclusive advisory lock (flock) on a file or folder, held until the object goes. Two locks
// on the same path exclude each other whether they are taken by one process or by two; a process
// that ends, however it ends, lets its locks go.
class PathLock {
 public:
  PathLock(PathLock&& other) noexcept;
  PathLock& operator=(PathLock&& other) noexcept;
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;
  ~PathLock();

  // Waits until the path is free.
  static std::expected<PathLock, std::string> wait_for(const std::filesystem::path& path);
  // Nothing when someone else holds the path.
  static std::expected<std::optional<PathLock>, std::string> try_take(
      const std::filesystem::path& path);

 private:
  explicit PathLock(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace veyla::platform
