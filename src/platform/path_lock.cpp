/*
 * Implements PathLock on flock. A path is opened read-only, an exclusive lock is taken on that
 * descriptor, and the descriptor is kept in the object, whose destruction closes it and so lets
 * the lock go. wait_for blocks until the lock is granted. try_take does not wait, and tells "held
 * by someone else" apart from real errors.
 */
#include "platform/path_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.hpp"

namespace veyla::platform {

namespace {

std::string failure(const std::filesystem::path& path, int error) {
  return "cannot lock " + path.string() + ": " + os_error_text(error);
}

// Read access is enough for a lock, so a folder the user may not write can still be locked.
std::expected<int, std::string> open_for_lock(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a symbolic link as the last component fail instead of locking its target.
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs that are started.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(failure(path, errno));
  return fd;
}

int lock(int fd, int operation) {
  int result = 0;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

PathLock::PathLock(PathLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PathLock& PathLock::operator=(PathLock&& other) noexcept {
  // Swapping hands this object's former descriptor to other, whose destructor then closes it.
  std::swap(fd_, other.fd_);
  return *this;
}

PathLock::~PathLock() {
  // A moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) close(fd_);
}

std::expected<PathLock, std::string> PathLock::wait_for(const std::filesystem::path& path) {
  const auto fd = open_for_lock(path);
  if (!fd) return std::unexpected(fd.error());
  if (const int error = lock(*fd, LOCK_EX); error != 0) {
    // No PathLock owns the descriptor yet, so it must be closed here or it would leak.
    close(*fd);
    return std::unexpected(failure(path, error));
  }
  return PathLock(*fd);
}

std::expected<std::optional<PathLock>, std::string> PathLock::try_take(
    const std::filesystem::path& path) {
  const auto fd = open_for_lock(path);
  if (!fd) return std::unexpected(fd.error());
  const int error = lock(*fd, LOCK_EX | LOCK_NB);
  if (error == 0) return PathLock(*fd);
  close(*fd);
  // EWOULDBLOCK means someone else holds the lock, which is not an error. Any other errno is
  // reported with the path.
  if (error == EWOULDBLOCK) return std::nullopt;
  return std::unexpected(failure(path, error));
}

}  // namespace veyla::platform
