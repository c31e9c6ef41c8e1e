#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct obs_source;

namespace tolvaren::sound {

// Ring channels count from 1 to 64; any other number is stored as 0, which plays silence.
std::int32_t channel_or_silence(std::int64_t channel);

// One tolvaren_sound source: the settings that its reader thread takes over, and the thread.
struct SoundSource {
  explicit SoundSource(obs_source* owning_source) : source(owning_source) {}

  // Hands new settings to the reader, which takes them over on its next tick.
  void store_settings(std::string_view new_ring, std::int64_t new_left, std::int64_t new_right);

  obs_source* const source;
  std::mutex lock;  // guards ring, left, right and changed
  std::string ring;
  std::int32_t left = 0;
  std::int32_t right = 0;
  bool changed = false;
  std::atomic<bool> stop{false};
  std::thread thread;
};

}  // namespace tolvaren::sound
