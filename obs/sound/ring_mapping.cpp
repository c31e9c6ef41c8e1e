#include "sound/ring_mapping.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/sound_ring.hpp"

namespace tolvaren::sound {

RingMapping::~RingMapping() { close(); }

bool RingMapping::open(const std::string& name) {
  close();
  const int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  struct stat status {};
  void* view = MAP_FAILED;
  if (fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) >= kRingBytes) {
    view = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  // The mapping keeps the object; the descriptor is no longer needed.
  ::close(fd);
  if (view == MAP_FAILED) return false;
  view_ = static_cast<std::byte*>(view);
  return true;
}

void RingMapping::close() {
  if (view_ == nullptr) return;
  munmap(view_, kRingBytes);
  view_ = nullptr;
}

}  // namespace tolvaren::sound
