/*
 * Checks ring ids, builds a shared-memory name from an id, decides whether a reader accepts the
 * format a header announces, and reads a header's session only when magic, version and ready all
 * match. RingView loads each header field with acquire at every call, so ring_session rereads the
 * header each time rather than relying on an earlier check.
 */
#include "sound/sound_ring.hpp"

#include <algorithm>

namespace tolvaren::sound {

namespace {
constexpr std::string_view kNamePrefix = "/tolvaren-sound-";
constexpr std::size_t kRingIdLength = 16;
constexpr std::uint32_t kMinSampleRate = 8000;
constexpr std::uint32_t kMaxSampleRate = 384000;
constexpr std::uint32_t kMaxChannels = 64;
constexpr std::uint32_t kMinCapacity = 32769;
}  // namespace

bool is_ring_id(std::string_view id) {
  // Only lowercase hex passes, so a name built from an id can hold no slash or dot.
  return id.size() == kRingIdLength && std::ranges::all_of(id, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string ring_name(std::string_view id) {
  std::string name(kNamePrefix);
  name += id;
  return name;
}

bool format_accepted(std::uint32_t sample_rate, std::uint32_t channels, std::uint32_t capacity) {
  return sample_rate >= kMinSampleRate && sample_rate <= kMaxSampleRate && channels >= 1 &&
         channels <= kMaxChannels && capacity >= kMinCapacity &&
         capacity <= kSampleSlots / channels;
}

bool RingView::header_valid() const {
  return load<std::uint32_t>(field::kMagic) == kMagicWord &&
         load<std::uint32_t>(field::kVersion) == kVersion &&
         load<std::uint32_t>(field::kReady) == 1;
}

void RingView::add_heartbeat() {
  // An increment rather than a store, so each call adds exactly one.
  std::atomic_ref(at<std::uint64_t>(field::kHeartbeat)).fetch_add(1);
}

std::uint64_t ring_session(const RingView& view) {
  return view.header_valid() ? view.session() : 0;
}

}  // namespace tolvaren::sound
