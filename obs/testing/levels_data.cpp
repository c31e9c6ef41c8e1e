/*
 * Reads the six fields of a levels response into a LevelsReply, by the same keys the controller
 * reads, so tests can compare whole replies.
 */
#include "testing/levels_data.hpp"

namespace tolvaren::obs_testing {

mix::LevelsReply read_levels(obs_data_t* data) {
  return {.listening = obs_data_get_bool(data, "listening"),
          .channels = obs_data_get_int(data, "channels"),
          .blocks = obs_data_get_int(data, "blocks"),
          .age_ms = obs_data_get_int(data, "age_ms"),
          .left = obs_data_get_double(data, "left"),
          .right = obs_data_get_double(data, "right")};
}

}  // namespace tolvaren::obs_testing
