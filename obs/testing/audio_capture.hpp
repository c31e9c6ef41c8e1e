#pragma once

#include <obs.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace tolvaren::obs_testing {

// What a source outputs, seen through its audio capture callback: frames and the peaks of its
// first two channels since the last reset.
class AudioCapture {
 public:
  explicit AudioCapture(obs_source_t* source);
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;
  ~AudioCapture();

  void reset();
  std::uint64_t frames() const;
  std::array<float, 2> peaks() const;

 private:
  static void on_audio(void* self, obs_source_t* source, const audio_data* audio, bool muted);

  obs_source_t* source_;
  mutable std::mutex lock_;
  std::uint64_t frames_ = 0;
  std::array<float, 2> peaks_{};
};

}  // namespace tolvaren::obs_testing
