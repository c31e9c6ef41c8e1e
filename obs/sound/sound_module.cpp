// tolvaren-sound: the audio source "Tolvaren soundboard", which plays two chosen channels of a
// shared sound ring that another program writes.
#include <obs-module.h>
#include <util/platform.h>

#include <exception>

#include "common/start_line.hpp"
#include "sound/sound_reader.hpp"
#include "sound/sound_source.hpp"

namespace {

using tolvaren::sound::SoundBlock;
using tolvaren::sound::SoundReader;
using tolvaren::sound::SoundSource;

constexpr char kModule[] = "tolvaren-sound";

// Hands the reader's blocks to the OBS Studio source, timed on libobs's clock.
class SourceOutput final : public tolvaren::sound::SoundOutput {
 public:
  explicit SourceOutput(obs_source_t* source) : source_(source) {}

  std::uint64_t now_ns() override { return os_gettime_ns(); }

  void output_audio(const SoundBlock& block) override {
    obs_source_audio audio{};
    audio.data[0] = reinterpret_cast<const uint8_t*>(block.left);
    audio.data[1] = reinterpret_cast<const uint8_t*>(block.right);
    audio.frames = block.frames;
    audio.speakers = SPEAKERS_STEREO;
    audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
    audio.samples_per_sec = block.sample_rate;
    audio.timestamp = block.timestamp_ns;
    obs_source_output_audio(source_, &audio);
  }

 private:
  obs_source_t* source_;
};

void run_reader(SoundSource* owner) {
  SourceOutput output(owner->source);
  SoundReader reader(*owner, output);
  reader.run();
}

const char* sound_get_name(void* /*type_data*/) { return "Tolvaren soundboard"; }

void sound_update(void* data, obs_data_t* settings) {
  static_cast<SoundSource*>(data)->store_settings(obs_data_get_string(settings, "ring"),
                                                  obs_data_get_int(settings, "left"),
                                                  obs_data_get_int(settings, "right"));
}

void* sound_create(obs_data_t* settings, obs_source_t* source) {
  auto* sound = new SoundSource(source);
  sound_update(sound, settings);
  try {
    sound->thread = std::thread(run_reader, sound);
  } catch (const std::exception&) {
    // The source still exists; it stays silent.
    blog(LOG_ERROR, "[%s] couldn't start", kModule);
  }
  return sound;
}

void sound_destroy(void* data) {
  auto* sound = static_cast<SoundSource*>(data);
  sound->stop.exchange(true);
  // The reader sees the flag between blocks and at every tick, so this wait is short.
  if (sound->thread.joinable()) sound->thread.join();
  delete sound;
}

// Registered with the structure's size in the headers built against: libobs refuses a size larger
// than its own.
const obs_source_info kSoundSourceInfo = {
    .id = "tolvaren_sound",
    .type = OBS_SOURCE_TYPE_INPUT,
    .output_flags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE,
    .get_name = sound_get_name,
    .create = sound_create,
    .destroy = sound_destroy,
    .update = sound_update,
    .icon_type = OBS_ICON_TYPE_AUDIO_INPUT,
};

}  // namespace

MODULE_EXPORT bool obs_module_load(void) {
  obs_register_source(&kSoundSourceInfo);
  tolvaren::log_start_line(kModule, TOLVAREN_SOURCE_FINGERPRINT, "ready");
  return true;
}

MODULE_EXPORT const char* obs_module_name(void) { return "Tolvaren Orvet's soundboard input"; }

MODULE_EXPORT const char* obs_module_description(void) {
  return "Plays the soundboard channels chosen in Tolvaren Orvet.";
}
