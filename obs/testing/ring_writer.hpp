#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sound/sound_ring.hpp"

namespace tolvaren::obs_testing {

struct RingFormat {
  std::uint32_t sample_rate = 48000;
  std::uint32_t channels = 2;
  std::uint32_t capacity = 65536;
};

// The writer's side of a shared sound ring, in real POSIX shared memory that is removed again
// when the writer goes. Fresh ids carry the process id, so tests running in parallel never meet.
class RingWriter {
 public:
  using SampleFn = std::function<std::int32_t(std::uint64_t frame, std::uint32_t channel)>;

  // A full-size ring under a fresh id, announcing `format` in session 1.
  explicit RingWriter(RingFormat format = {});
  // A ring object under any `id` and of any size of at least the header.
  RingWriter(std::string id, std::size_t bytes, RingFormat format = {});
  RingWriter(const RingWriter&) = delete;
  RingWriter& operator=(const RingWriter&) = delete;
  ~RingWriter();

  static std::string unique_id();

  const std::string& id() const { return id_; }
  const RingFormat& format() const { return format_; }

  // One header field, stored as the writer would.
  void set_u32(std::size_t offset, std::uint32_t value);
  void set_u64(std::size_t offset, std::uint64_t value);
  std::uint64_t get_u64(std::size_t offset) const;

  // Starts `session` at `write_pos`: `ready` is withdrawn while the format changes.
  void start_session(std::uint64_t session, RingFormat format, std::uint64_t write_pos = 0);

  // Cuts or grows the object behind the name, as a writer may while the ring is mapped. Only
  // the part still within the object may be touched afterwards.
  void resize(std::size_t bytes);
  // Grows a cut ring back to its size and starts `session` at `write_pos` in it: a cut keeps the
  // header only where the object kept it.
  void grow_back(std::uint64_t session, std::uint64_t write_pos = 0);

  // Writes the next `frames` frames, then advances `write_pos` past them.
  void write(std::uint64_t frames, const SampleFn& sample);

  std::uint64_t write_pos() const { return get_u64(sound::field::kWritePos); }
  std::uint64_t heartbeat() const { return get_u64(sound::field::kHeartbeat); }

 private:
  void write_header(std::uint64_t session, std::uint64_t write_pos);

  std::string id_;
  std::size_t bytes_;
  std::byte* base_;
  RingFormat format_;
};

}  // namespace tolvaren::obs_testing
