#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The shared sound ring that another program writes: a 4096-byte header, then interleaved
// signed 32-bit samples. Numbers are little-endian and read as native ones.
namespace tolvaren::sound {

static_assert(std::endian::native == std::endian::little);

inline constexpr std::size_t kHeaderBytes = 4096;
inline constexpr std::size_t kSampleSlots = 16'777'216;
inline constexpr std::size_t kRingBytes = kHeaderBytes + kSampleSlots * sizeof(std::int32_t);

// Byte offsets of the header fields.
namespace field {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kSampleRate = 8;
inline constexpr std::size_t kChannels = 12;
inline constexpr std::size_t kCapacity = 16;
inline constexpr std::size_t kReady = 20;
inline constexpr std::size_t kSession = 24;
inline constexpr std::size_t kWritePos = 32;
inline constexpr std::size_t kHeartbeat = 64;
}  // namespace field

// "TWS1" read as one little-endian word.
inline constexpr std::uint32_t kMagicWord = 0x31535754;
inline constexpr std::uint32_t kVersion = 1;

// Full scale is 2^31.
inline constexpr float kSampleScale = 0x1p-31f;

// A ring id is exactly 16 characters of 0-9 and a-f.
bool is_ring_id(std::string_view id);

// The shared-memory object of a ring id.
std::string ring_name(std::string_view id);

// Whether a reader accepts the format a header announces.
bool format_accepted(std::uint32_t sample_rate, std::uint32_t channels, std::uint32_t capacity);

// A mapped ring. The writer changes the header at any time, so every field is loaded whole
// and fresh at each use, never cached.
class RingView {
 public:
  explicit RingView(std::byte* base) : base_(base) {}

  // Magic, version and `ready` as a reader needs them.
  bool header_valid() const;
  std::uint32_t sample_rate() const { return load<std::uint32_t>(field::kSampleRate); }
  std::uint32_t channels() const { return load<std::uint32_t>(field::kChannels); }
  std::uint32_t capacity() const { return load<std::uint32_t>(field::kCapacity); }
  std::uint64_t session() const { return load<std::uint64_t>(field::kSession); }
  std::uint64_t write_pos() const { return load<std::uint64_t>(field::kWritePos); }
  void add_heartbeat();

  // The sample in slot (frame mod capacity) * channels + channel.
  std::int32_t sample(std::size_t slot) const {
    return std::atomic_ref(at<std::int32_t>(kHeaderBytes + slot * sizeof(std::int32_t)))
        .load(std::memory_order_relaxed);
  }

 private:
  template <class T>
  T& at(std::size_t offset) const {
    return *reinterpret_cast<T*>(base_ + offset);
  }
  // Acquire: the writer stores the format before `ready` and the samples before `write_pos`.
  template <class T>
  T load(std::size_t offset) const {
    return std::atomic_ref(at<T>(offset)).load(std::memory_order_acquire);
  }

  std::byte* base_;
};

// The session of a valid header; 0 otherwise.
std::uint64_t ring_session(const RingView& view);

}  // namespace tolvaren::sound
