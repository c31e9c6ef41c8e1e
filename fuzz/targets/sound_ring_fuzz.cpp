// The sound ring is written by another program: whatever its header says, however its object is
// sized or cut (between reads and in the middle of one) and wherever its writer stands, the
// reader must never crash, and every block it plays holds 1 to 1024 frames at an accepted rate,
// samples within full scale, stamped no later than the clock.
//
// An input is a list of 10-byte steps: an operation, a selector and a little-endian 64-bit value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "sound/sound_reader.hpp"
#include "sound/sound_ring.hpp"
#include "testing/ring_writer.hpp"

namespace {

using tolvaren::obs_testing::RingWriter;
namespace sound = tolvaren::sound;

// Each step is 1 operation byte, 1 selector byte and 8 value bytes. Bytes left over after the last
// whole step are ignored.
constexpr std::size_t kStepBytes = 10;
// A write adds value % 4096 + 1 frames, so every value yields 1 to 4096 frames.
constexpr std::uint64_t kMaxFramesPerWrite = 4096;
// The only time CheckingOutput ever reports. Every played block must be stamped at or before it.
constexpr std::uint64_t kNow = 10'000'000'000;

// The operation byte is taken modulo kOperationCount, so every byte value selects one of these
// eight.
enum Operation : std::uint8_t {
  kTicks,
  kReadBlock,
  kSetField32,
  kSetField64,
  kWriteFrames,
  kResize,
  kCutDuringNextRead,
  kSettings,
  kOperationCount,
};

constexpr std::size_t kFields32[] = {sound::field::kMagic,      sound::field::kVersion,
                                     sound::field::kSampleRate, sound::field::kChannels,
                                     sound::field::kCapacity,   sound::field::kReady};
constexpr std::size_t kFields64[] = {sound::field::kSession, sound::field::kWritePos,
                                     sound::field::kHeartbeat};

// The selector wraps modulo the array length, so any byte is a valid choice. For example, selector
// 7 over the six 32-bit fields gives index 1, kVersion.
template <class T, std::size_t N>
T pick(const T (&choices)[N], std::uint8_t selector) {
  return choices[selector % N];
}

// The fixed choices sit at the edges: empty, header only, one byte past the header, a page short,
// one byte short, and exactly full. The last choice is any size from 0 up to a page past full.
std::size_t ring_size(std::uint8_t selector, std::uint64_t value) {
  constexpr std::size_t kPage = 4096;
  const std::size_t sizes[] = {0,
                               sound::kHeaderBytes,
                               sound::kHeaderBytes + 1,
                               sound::kRingBytes - kPage,
                               sound::kRingBytes - 1,
                               sound::kRingBytes,
                               static_cast<std::size_t>(value % (sound::kRingBytes + kPage))};
  return pick(sizes, selector);
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// now_ns fires a pending cut at most once, because exchange clears it before the call. This lets a
// resize land inside a read. output_audio checks every block the reader plays.
class CheckingOutput : public sound::SoundOutput {
 public:
  std::uint64_t now_ns() override {
    if (on_clock_read) std::exchange(on_clock_read, nullptr)();
    return kNow;
  }
  void output_audio(const sound::SoundBlock& block) override {
    check(block.frames >= 1 && block.frames <= sound::SoundReader::kBlockFrames);
    check(block.sample_rate >= 8000 && block.sample_rate <= 384000);
    check(block.timestamp_ns <= kNow);
    // Both planes are checked over exactly block.frames samples.
    for (const float* plane : {block.left, block.right}) {
      for (const float sample : std::span(plane, block.frames)) check(std::fabs(sample) <= 1.0f);
    }
  }

  std::function<void()> on_clock_read;
};

// The writer's side, which touches only what is still within its object.
class FuzzWriter {
 public:
  // The ring is static and shared by all inputs, so each input starts again from a fresh object.
  explicit FuzzWriter(RingWriter& ring) : ring_(ring) {
    ring_.resize(0);  // drops the pages of the last input
    ring_.grow_back(1);
  }

  // Header writes are dropped while the object is shorter than the header.
  void set32(std::size_t offset, std::uint64_t value) {
    if (header_within()) ring_.set_u32(offset, static_cast<std::uint32_t>(value));
  }
  void set64(std::size_t offset, std::uint64_t value) {
    if (header_within()) ring_.set_u64(offset, value);
  }
  // Frames are written only while the object is full-sized. A sample is value * (frame + 1) +
  // channel, cut to 32 bits. For example, value 5 writes 6 frames, and frame 0 on channel 1 holds
  // 6.
  void write(std::uint64_t value) {
    if (size_ < sound::kRingBytes) return;
    ring_.write(value % kMaxFramesPerWrite + 1,
                [value](std::uint64_t frame, std::uint32_t channel) {
                  return static_cast<std::int32_t>(value * (frame + 1) + channel);
                });
  }
  // Keeps the size so later header and frame writes know what is still within the object.
  void resize(std::size_t bytes) {
    ring_.resize(bytes);
    size_ = bytes;
  }

 private:
  bool header_within() const { return size_ >= sound::kHeaderBytes; }

  RingWriter& ring_;
  std::size_t size_ = sound::kRingBytes;
};

}  // namespace

// The ring and the absent id are made once per process. absent_id names a ring that is never
// created.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RingWriter ring;
  static const std::string absent_id = RingWriter::unique_id();
  FuzzWriter writer(ring);
  sound::SoundSource owner(nullptr);
  owner.store_settings(ring.id(), 1, 2);
  CheckingOutput output;
  sound::SoundReader reader(owner, output);

  for (; size >= kStepBytes; data += kStepBytes, size -= kStepBytes) {
    const std::uint8_t selector = data[1];
    std::uint64_t value = 0;
    std::memcpy(&value, data + 2, sizeof value);
    switch (data[0] % kOperationCount) {
      case kTicks:
        // Runs tick 1 to 64 times, since the loop includes selector % 64.
        for (int tick = 0; tick <= selector % 64; ++tick) reader.tick();
        break;
      case kReadBlock:
        reader.read_block();
        break;
      case kSetField32:
        writer.set32(pick(kFields32, selector), value);
        break;
      case kSetField64:
        writer.set64(pick(kFields64, selector), value);
        break;
      case kWriteFrames:
        writer.write(value);
        break;
      case kResize:
        writer.resize(ring_size(selector, value));
        break;
      case kCutDuringNextRead:
        // The size is fixed now, but the resize runs only at the reader's next clock read.
        output.on_clock_read = [&writer, bytes = ring_size(selector, value)] {
          writer.resize(bytes);
        };
        break;
      case kSettings: {
        const char* ids[] = {ring.id().c_str(), absent_id.c_str(), "../tolvaren-sound"};
        // The low 16 bits of value give the first number and the next 16 bits the second. For
        // example, 0x00020001 gives 1 and 2.
        owner.store_settings(pick(ids, selector), static_cast<std::int16_t>(value),
                             static_cast<std::int16_t>(value >> 16));
        break;
      }
    }
  }
  return 0;
}
