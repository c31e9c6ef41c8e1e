// tolvaren-mix: answers obs-websocket's vendor request "levels" with the sample peaks of OBS
// Studio's finished mix. It only listens, and only from the first request on.
#include <obs-module.h>

#include <mutex>

#include "common/start_line.hpp"
#include "mix/mix_levels.hpp"
#include "mix/websocket_registration.hpp"

namespace {

using tolvaren::mix::LevelsReply;

constexpr char kVendor[] = "tolvaren-mix";
constexpr char kLevelsRequest[] = "levels";
constexpr size_t kMix = 0;

// One per process. `lock` guards only attaching and detaching the audio callback.
struct MixMeter {
  std::mutex lock;
  proc_handler_t* ws_handler = nullptr;
  tolvaren::mix::MixLevels levels;
  bool attached = false;
  bool unloading = false;
};

MixMeter meter;

void on_mix_audio(void* /*param*/, size_t /*mix_idx*/, audio_data* data) {
  meter.levels.record_block(reinterpret_cast<const float*>(data->data[0]),
                            reinterpret_cast<const float*>(data->data[1]), data->frames,
                            tolvaren::mix::now_ms());
}

// Starts listening on the first request; false while OBS Studio has no audio output (the next
// request tries again) and for good once the module is unloading.
bool listening() {
  const std::lock_guard guard(meter.lock);
  if (meter.unloading) return false;
  if (meter.attached) return true;
  audio_t* audio = obs_get_audio();
  const size_t channels = audio != nullptr ? audio_output_get_channels(audio) : 0;
  if (channels == 0) return false;
  meter.levels.set_channels(channels);
  obs_add_raw_audio_callback(kMix, nullptr, on_mix_audio, nullptr);
  meter.attached = true;
  return true;
}

void on_levels_request(obs_data_t* /*request_data*/, obs_data_t* response_data,
                       void* /*private_data*/) {
  const LevelsReply reply = listening() ? meter.levels.reply(tolvaren::mix::now_ms) : LevelsReply{};
  obs_data_set_bool(response_data, "listening", reply.listening);
  obs_data_set_int(response_data, "channels", reply.channels);
  obs_data_set_int(response_data, "blocks", reply.blocks);
  obs_data_set_int(response_data, "age_ms", reply.age_ms);
  obs_data_set_double(response_data, "left", reply.left);
  obs_data_set_double(response_data, "right", reply.right);
}

}  // namespace

MODULE_EXPORT bool obs_module_load(void) { return true; }

// obs-websocket loads alongside this module, so its handler is looked for once all are loaded.
MODULE_EXPORT void obs_module_post_load(void) {
  const bool registered = tolvaren::mix::register_vendor_request(meter.ws_handler, kVendor,
                                                                 kLevelsRequest, on_levels_request);
  tolvaren::log_start_line(kVendor, TOLVAREN_SOURCE_FINGERPRINT,
                           registered ? "ready" : "couldn't register, so it does nothing");
}

MODULE_EXPORT void obs_module_unload(void) {
  const std::lock_guard guard(meter.lock);
  meter.unloading = true;
  if (meter.attached) {
    obs_remove_raw_audio_callback(kMix, on_mix_audio, nullptr);
    meter.attached = false;
  }
}

MODULE_EXPORT const char* obs_module_name(void) { return "Tolvaren Orvet's mix meter"; }

MODULE_EXPORT const char* obs_module_description(void) {
  return "Tells Tolvaren Orvet how loud the finished mix is. It only listens.";
}
