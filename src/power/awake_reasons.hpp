#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"

namespace veyla::power {

// Why the computer stays awake, in the order the reasons are listed. The first six are read from
// the engine's status, the last is a page's hold.
inline constexpr std::array<std::string_view, 7> AWAKE_REASONS{
    "Kestrow is finishing a recording",
    "Kestrow is recording",
    "Kestrow is preparing a recording",
    "Kestrow has uploads to send",
    "the livestream is on",
    "a service time is starting or on",
    "Veyla is uploading",
};
inline constexpr std::string_view kPageHoldReason = AWAKE_REASONS.back();

// The engine's reasons that hold in a status, in table order.
std::vector<std::string> engine_reasons(const kestrow::EngineStatus& status);

// The engine's reasons in the cached status; none unless the link is on, the engine answers and
// a status is cached.
std::vector<std::string> engine_reasons(Guarded<kestrow::Ctl>& ctl);

}  // namespace veyla::power
