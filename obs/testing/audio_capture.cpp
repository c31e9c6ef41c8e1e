/*
 * Keeps a capture callback on a source for the object's lifetime. Under one mutex, the callback
 * adds up the frames seen and the largest absolute sample of the first two planes. reset clears
 * both, so a test can measure a later stretch on its own.
 */
#include "testing/audio_capture.hpp"

#include <algorithm>
#include <cmath>

namespace tolvaren::obs_testing {

AudioCapture::AudioCapture(obs_source_t* source) : source_(source) {
  obs_source_add_audio_capture_callback(source_, on_audio, this);
}

AudioCapture::~AudioCapture() { obs_source_remove_audio_capture_callback(source_, on_audio, this); }

void AudioCapture::reset() {
  const std::lock_guard guard(lock_);
  frames_ = 0;
  peaks_ = {};
}

std::uint64_t AudioCapture::frames() const {
  const std::lock_guard guard(lock_);
  return frames_;
}

std::array<float, 2> AudioCapture::peaks() const {
  const std::lock_guard guard(lock_);
  return peaks_;
}

void AudioCapture::on_audio(void* self, obs_source_t* /*source*/, const audio_data* audio,
                            bool /*muted*/) {
  auto* capture = static_cast<AudioCapture*>(self);
  const std::lock_guard guard(capture->lock_);
  capture->frames_ += audio->frames;
  for (std::size_t c = 0; c < capture->peaks_.size(); ++c) {
    // A plane missing from this block is skipped, and its peak stays as it was.
    if (audio->data[c] == nullptr) continue;
    // Each plane is read as one float sample per frame, audio->frames of them.
    const auto* plane = reinterpret_cast<const float*>(audio->data[c]);
    for (std::uint32_t i = 0; i < audio->frames; ++i) {
      capture->peaks_[c] = std::max(capture->peaks_[c], std::fabs(plane[i]));
    }
  }
}

}  // namespace tolvaren::obs_testing
