/*
 * Answers questions about an engine status JSON by walking a path of object keys and checking the
 * type of what is found. A member of the wrong type counts as missing. The tray line checks, in
 * order: recording, pairing, the Kestrow switch, then a brief line.
 */
#include "kestrow/engine_status.hpp"

#include <initializer_list>
#include <string_view>

namespace veyla::kestrow {

namespace {

using nlohmann::json;

const std::string* text_at(const EngineStatus& status,
                           std::initializer_list<std::string_view> keys) {
  const json* found = status_member(status, keys);
  // A non-string member gives nullptr, so a numeric tenant_name falls back to "paired".
  return found && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

bool orvet_on_or_starting(const EngineStatus& status) {
  return status_text_is(status, {"orvet", "state"}, "starting") ||
         status_text_is(status, {"orvet", "state"}, "on");
}

}  // namespace

const json* status_member(const EngineStatus& status,
                          std::initializer_list<std::string_view> keys) {
  const json* current = &status;
  for (const auto key : keys) {
    // A step into an array or a plain value ends with nullptr. An empty key list returns the
    // status itself.
    if (!current->is_object()) return nullptr;
    const auto found = current->find(key);
    if (found == current->end()) return nullptr;
    current = &*found;
  }
  return current;
}

bool status_text_is(const EngineStatus& status, std::initializer_list<std::string_view> keys,
                    std::string_view expected) {
  const std::string* text = text_at(status, keys);
  return text && *text == expected;
}

bool status_bool_is(const EngineStatus& status, std::initializer_list<std::string_view> keys,
                    bool expected) {
  const json* found = status_member(status, keys);
  return found && found->is_boolean() && found->get<bool>() == expected;
}

bool preparing_recording(const EngineStatus& status) {
  const json* encoding = status_member(status, {"recorder", "encoding"});
  // An encoding member that is a string, not an array, does not count.
  return encoding && encoding->is_array() && !encoding->empty();
}

std::string engine_line(const EngineStatus& status) {
  if (status_text_is(status, {"recorder", "state"}, "recording")) return "Kestrow: RECORDING";
  if (!status_bool_is(status, {"paired"}, true)) return "Kestrow: running, not paired";
  const std::string* tenant = text_at(status, {"tenant_name"});
  const std::string name = tenant ? *tenant : "paired";
  // Only a boolean false applies here; the string "false" or a missing member goes on to the brief
  // line.
  if (status_bool_is(status, {"kestrow_on"}, false))
    return "Orvet ready (" + name + "), Kestrow off";
  if (const std::string* brief = text_at(status, {"kestrow_brief", "line"})) {
    return "Kestrow: " + *brief;
  }
  return "Kestrow: on (" + name + ")";
}

bool records_or_encodes(const EngineStatus& status) {
  return status_text_is(status, {"recorder", "state"}, "recording") || preparing_recording(status);
}

bool orvet_busy(const EngineStatus& status) {
  return orvet_live(status) || orvet_on_or_starting(status);
}

bool orvet_live(const EngineStatus& status) {
  return status_bool_is(status, {"orvet", "live"}, true);
}

bool orvet_without_its_program(const EngineStatus& status) {
  // A missing or non-boolean "app" member counts as Orvet's program not running.
  return orvet_on_or_starting(status) && !status_bool_is(status, {"orvet", "app"}, true);
}

}  // namespace veyla::kestrow
