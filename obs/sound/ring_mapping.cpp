#include "sound/ring_mapping.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/sound_ring.hpp"

namespace tolvaren::sound {

namespace {
bool long_enough(const struct stat& status) {
  return status.st_size >= 0 && static_cast<std::size_t>(status.st_size) >= kRingBytes;
}
}  // namespace

RingMapping::~RingMapping() { close(); }

bool RingMapping::open(const std::string& name) {
  close();
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat status {};
  void* view = MAP_FAILED;
  if (fstat(fd, &status) == 0 && long_enough(status)) {
    view = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (view == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  view_ = static_cast<std::byte*>(view);
  fd_ = fd;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  return true;
}

void RingMapping::close() {
  if (view_ == nullptr) return;
  munmap(view_, kRingBytes);
  ::close(fd_);
  view_ = nullptr;
  fd_ = -1;
}

bool RingMapping::still_long_enough() const {
  struct stat status {};
  return fstat(fd_, &status) == 0 && long_enough(status);
}

bool RingMapping::replaced_under(const std::string& name) const {
  const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return true;
  struct stat status {};
  const bool same = fstat(fd, &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
  ::close(fd);
  return !same;
}

}  // namespace tolvaren::sound
