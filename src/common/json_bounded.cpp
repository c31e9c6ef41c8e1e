#include "common/json_bounded.hpp"

namespace veyla {

nlohmann::json parse_bounded_json(std::string_view text) {
  using json = nlohmann::json;
  bool too_deep = false;
  // The parser itself keeps its own stack, so it reads any depth safely; the callback only notes
  // a level too many and drops what lies below it.
  const json::parser_callback_t watch_depth = [&too_deep](int depth, json::parse_event_t, json&) {
    if (depth >= kMaxJsonDepth) too_deep = true;  // the outermost value is at depth 0
    return !too_deep;
  };
  json value = json::parse(text, watch_depth, /*allow_exceptions=*/false);
  if (too_deep) return json(json::value_t::discarded);
  return value;
}

}  // namespace veyla
