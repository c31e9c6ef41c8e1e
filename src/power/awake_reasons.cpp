#include "power/awake_reasons.hpp"

#include <cstddef>
#include <cstdint>

#include "kestrow/engine_status.hpp"

namespace veyla::power {

namespace {

using kestrow::EngineStatus;

bool finishing_recording(const EngineStatus& status) {
  return kestrow::status_text_is(status, {"recorder", "state"}, "stopping");
}

bool recording(const EngineStatus& status) {
  return kestrow::status_text_is(status, {"recorder", "state"}, "recording");
}

// Only a plain count: the JSON reader keeps 2.0, -1 and "3" as other types.
bool uploads_waiting(const EngineStatus& status) {
  const auto* files = kestrow::status_member(status, {"upload", "queue_files"});
  return files && files->is_number_unsigned() && files->get<std::uint64_t>() > 0;
}

bool streaming(const EngineStatus& status) {
  return kestrow::status_bool_is(status, {"atem", "streaming"}, true);
}

// The engine's own judgement when it gives one, else the older flag.
bool service_time(const EngineStatus& status) {
  const auto* near = kestrow::status_member(status, {"service_near"});
  if (near && near->is_boolean()) return near->get<bool>();
  return kestrow::status_bool_is(status, {"window_soon"}, true);
}

// One test for each engine row of AWAKE_REASONS, in the same order.
constexpr std::array<bool (*)(const EngineStatus&), 6> kEngineRows{
    finishing_recording, recording, kestrow::preparing_recording,
    uploads_waiting,     streaming, service_time,
};

}  // namespace

std::vector<std::string> engine_reasons(const EngineStatus& status) {
  std::vector<std::string> reasons;
  for (std::size_t row = 0; row < kEngineRows.size(); ++row) {
    if (kEngineRows[row](status)) reasons.emplace_back(AWAKE_REASONS[row]);
  }
  return reasons;
}

std::vector<std::string> engine_reasons(Guarded<kestrow::Ctl>& ctl) {
  auto state = ctl.lock();
  if (!state->enabled || !state->running || !state->status) return {};
  return engine_reasons(*state->status);
}

}  // namespace veyla::power
