#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/os_error.hpp"

namespace veyla::platform {

namespace {

namespace fs = std::filesystem;

// ".settings.json.tmp-" for "settings.json": the start of every temporary of that file.
std::string temporary_prefix(const fs::path& path) {
  return "." + path.filename().string() + ".tmp-";
}

fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() /
         (temporary_prefix(path) + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

// The writer's process id when `name` is the prefix, a process id, "-" and a count; else none.
std::optional<pid_t> temporary_writer(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  const auto [pid_end, pid_error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (pid_error != std::errc() || pid <= 0 || pid_end == name.data() + name.size() ||
      *pid_end != '-') {
    return std::nullopt;
  }
  const std::string_view count(pid_end + 1, name.data() + name.size());
  if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return pid;
}

bool process_exists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Removes the temporary unless a writer may still use it. Its process id may be alive (a writer
// locks its temporary only after creating it), or stand for another process elsewhere (another
// PID namespace, another machine on a shared home): so its lock decides too, which a writer holds
// until its rename and which a killed writer has lost.
void remove_if_abandoned(const fs::path& temporary, pid_t writer) {
  if (process_exists(writer)) return;
  const int fd = open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlink(temporary.c_str());
  }
  close(fd);
}

// What a writer killed half way left of this file; a best effort, whose failures change nothing.
void remove_abandoned_temporaries(const fs::path& path) {
  const std::string prefix = temporary_prefix(path);
  std::error_code error;
  for (fs::directory_iterator entry(path.parent_path(), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (const auto writer = temporary_writer(name, prefix)) {
      remove_if_abandoned(entry->path(), *writer);
    }
  }
}

std::string failure(std::string_view step, const fs::path& path, int error) {
  return std::string(step) + " " + path.string() + ": " + os_error_text(error);
}

std::expected<void, std::string> write_and_sync(int fd, const fs::path& temporary,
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

std::expected<void, std::string> write_file_atomically(const fs::path& path,
                                                       std::string_view content) {
  remove_abandoned_temporaries(path);
  const auto temporary = temporary_beside(path);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(failure("cannot create", temporary, errno));
  // Held until the rename, so that no other write takes this temporary for an abandoned one.
  // Where the file system has no locks, the others' lock fails too and they leave it alone.
  (void)flock(fd, LOCK_EX | LOCK_NB);

  auto written = write_and_sync(fd, temporary, content);
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = std::unexpected(failure("cannot replace", path, errno));
  }
  // After fsync, closing has nothing left to report about the content.
  close(fd);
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
