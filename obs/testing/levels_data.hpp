#pragma once

#include <obs-data.h>

#include "mix/mix_levels.hpp"

namespace tolvaren::obs_testing {

// The "levels" response data as the controller reads it.
mix::LevelsReply read_levels(obs_data_t* data);

}  // namespace tolvaren::obs_testing
