#pragma once

#include <cstddef>
#include <string>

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
  std::byte* view() const { return view_; }

 private:
  std::byte* view_ = nullptr;
};

}  // namespace tolvaren::sound
