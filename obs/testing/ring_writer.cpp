/*
 * Creates a POSIX shared-memory object under a new ring name, sizes it, maps it and writes a valid
 * header for session 1. The destructor unmaps the object and removes the name. Header fields are
 * stored through atomic_ref, and start_session withdraws ready while the format changes. write
 * fills frames modulo capacity and only then advances write_pos, the order that a reader's acquire
 * loads rely on.
 */
#include "testing/ring_writer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tolvaren::obs_testing {

namespace {

using sound::field::kCapacity;
using sound::field::kChannels;
using sound::field::kMagic;
using sound::field::kReady;
using sound::field::kSampleRate;
using sound::field::kSession;
using sound::field::kVersion;
using sound::field::kWritePos;

// Builds the message from errno as it stands at the moment of the call.
std::runtime_error system_failure(const std::string& what, const std::string& name) {
  return std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

}  // namespace

RingWriter::RingWriter(RingFormat format) : RingWriter(unique_id(), sound::kRingBytes, format) {}

RingWriter::RingWriter(std::string id, std::size_t bytes, RingFormat format)
    : id_(std::move(id)), bytes_(bytes), base_(nullptr), format_(format) {
  const std::string name = sound::ring_name(id_);
  // O_EXCL makes creation fail if the name already exists, so an existing ring is never reused.
  const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  if (fd < 0) throw system_failure("couldn't create shared memory", name);
  void* view = MAP_FAILED;
  // mmap is tried only if the size was set, so one MAP_FAILED check covers both failures.
  if (ftruncate(fd, static_cast<off_t>(bytes_)) == 0) {
    view = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  // The descriptor is closed either way, because the mapping stays valid without it.
  close(fd);
  if (view == MAP_FAILED) {
    // A failed size or map removes the name, so no half-made ring is left behind.
    shm_unlink(name.c_str());
    throw system_failure("couldn't size and map shared memory", name);
  }
  base_ = static_cast<std::byte*>(view);
  // A fresh ring is announced at once as session 1, starting at write position 0.
  write_header(1, 0);
}

RingWriter::~RingWriter() {
  munmap(base_, bytes_);
  shm_unlink(sound::ring_name(id_).c_str());
}

std::string RingWriter::unique_id() {
  static std::atomic<std::uint32_t> next{0};
  char id[17];
  // Eight hex digits of the pid and eight of a per-process counter make 16 lowercase hex
  // characters, which is_ring_id accepts. For example, pid 0x1f4 with counter 3 gives
  // 000001f400000003.
  std::snprintf(id, sizeof id, "%08x%08x", static_cast<unsigned>(getpid()),
                static_cast<unsigned>(next++));
  return id;
}

void RingWriter::resize(std::size_t bytes) {
  const std::string name = sound::ring_name(id_);
  // Opens the name again and leaves base_ and bytes_ as they are, so after a cut the writer's own
  // view reaches past the object.
  const int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) throw system_failure("couldn't open shared memory", name);
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    // The error is built before close, so it reports ftruncate's errno.
    const std::runtime_error failure = system_failure("couldn't resize shared memory", name);
    close(fd);
    throw failure;
  }
  close(fd);
}

void RingWriter::grow_back(std::uint64_t session, std::uint64_t write_pos) {
  // Restores the size the writer mapped. The header is then rewritten, because a cut may have
  // removed it.
  resize(bytes_);
  write_header(session, write_pos);
}

void RingWriter::write_header(std::uint64_t session, std::uint64_t write_pos) {
  set_u32(kMagic, sound::kMagicWord);
  set_u32(kVersion, sound::kVersion);
  start_session(session, format_, write_pos);
}

void RingWriter::set_u32(std::size_t offset, std::uint32_t value) {
  std::atomic_ref(*reinterpret_cast<std::uint32_t*>(base_ + offset)).store(value);
}

void RingWriter::set_u64(std::size_t offset, std::uint64_t value) {
  std::atomic_ref(*reinterpret_cast<std::uint64_t*>(base_ + offset)).store(value);
}

std::uint64_t RingWriter::get_u64(std::size_t offset) const {
  return std::atomic_ref(*reinterpret_cast<std::uint64_t*>(base_ + offset)).load();
}

void RingWriter::start_session(std::uint64_t session, RingFormat format, std::uint64_t write_pos) {
  // ready goes to 0 first and back to 1 last. A reader that loads ready as 1 with acquire
  // therefore also sees the new format, position and session.
  set_u32(kReady, 0);
  format_ = format;
  set_u32(kSampleRate, format.sample_rate);
  set_u32(kChannels, format.channels);
  set_u32(kCapacity, format.capacity);
  set_u64(kWritePos, write_pos);
  set_u64(kSession, session);
  set_u32(kReady, 1);
}

void RingWriter::write(std::uint64_t frames, const SampleFn& sample) {
  auto* samples = reinterpret_cast<std::int32_t*>(base_ + sound::kHeaderBytes);
  // Continues from the position stored in the header, so set_u64 or start_session decide where
  // writing resumes.
  const std::uint64_t first = write_pos();
  for (std::uint64_t frame = first; frame < first + frames; ++frame) {
    // Frames wrap at capacity: with capacity 65536 and 2 channels, frame 65537 writes slots 2 and
    // 3.
    const std::uint64_t slot = (frame % format_.capacity) * format_.channels;
    for (std::uint32_t c = 0; c < format_.channels; ++c) {
      std::atomic_ref(samples[slot + c]).store(sample(frame, c), std::memory_order_relaxed);
    }
  }
  // Stored only after all samples, so a reader that loads write_pos also sees every sample below
  // it.
  set_u64(kWritePos, first + frames);
}

}  // namespace tolvaren::obs_testing
