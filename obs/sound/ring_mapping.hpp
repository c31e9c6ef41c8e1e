#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "sound/guarded_access.hpp"
#include "sound/sound_ring.hpp"

namespace tolvaren::sound {

// A shared sound ring mapped for reading and writing (the reader writes only the heartbeat).
// POSIX shared memory stands in for a named file mapping.
class RingMapping {
 public:
  RingMapping() = default;
  RingMapping(const RingMapping&) = delete;
  RingMapping& operator=(const RingMapping&) = delete;
  ~RingMapping();

  // Maps the first kRingBytes of the shared-memory object `name`. Nothing is mapped when the
  // object is missing or shorter: reading past the end of a short object would raise SIGBUS.
  bool open(const std::string& name);
  void close();

  bool is_open() const { return view_ != nullptr; }

  // Runs `use` on the open ring, safe against the writer shrinking it meanwhile; true when it ran
  // on the whole ring. A ring that shrank under it is closed (and read as zeros until then), to
  // be opened again once it is whole.
  template <class Use>
  bool access(Use&& use) {
    if (view_ == nullptr) return false;
    bool whole = false;
    {
      const GuardedAccess guard(view_, kRingBytes);
      if (!guard.usable()) return false;
      use(RingView(view_));
      whole = !guard.failed();
    }
    if (!whole) close();
    return whole;
  }

  // Whether the mapped object is still long enough to read all of it: a short ring is silent,
  // though it may shrink again right after this check.
  bool still_long_enough() const;

  // Whether `name` now names another object than the mapped one, or none: a writer that
  // removed its ring and created it again writes into the new object only.
  bool replaced_under(const std::string& name) const;

 private:
  std::byte* view_ = nullptr;
  int fd_ = -1;  // kept for the size checks
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace tolvaren::sound
