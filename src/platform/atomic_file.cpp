#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/os_error.hpp"

namespace veyla::platform {

namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(getpid()) +
                               "-" + std::to_string(counter++));
}

std::string failure(std::string_view step, const std::filesystem::path& path, int error) {
  return std::string(step) + " " + path.string() + ": " + os_error_text(error);
}

std::expected<void, std::string> write_and_sync(int fd, const std::filesystem::path& temporary,
                                                std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(failure("cannot write", temporary, errno));
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (fsync(fd) != 0) return std::unexpected(failure("cannot flush", temporary, errno));
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  const auto temporary = temporary_beside(path);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(failure("cannot create", temporary, errno));

  auto written = write_and_sync(fd, temporary, content);
  if (close(fd) != 0 && written)
    written = std::unexpected(failure("cannot close", temporary, errno));
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = std::unexpected(failure("cannot replace", path, errno));
  }
  if (!written) unlink(temporary.c_str());
  return written;
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace veyla::platform
