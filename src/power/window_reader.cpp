/*
 * Turns the JSON `windows` argument of power_set_active_hours into Window values, or into a
 * message that says what was wrong. read_windows_argument checks the outer array and passes each
 * element to read_window. read_window sends objects to from_object and arrays to from_array.
 * Element errors come back behind the argument name and the element index. The start and end
 * strings are copied as they stand and are not judged as times.
 */
#include "power/window_reader.hpp"

namespace veyla::power {

namespace {

using nlohmann::json;

// Prefix for every read_windows_argument error; read_window's own messages lack it, so they can be
// nested after it.
constexpr std::string_view kArgumentError = "command power_set_active_hours: argument `windows`";

// The JSON kind of a value as a message names it.
std::string kind_of(const json& value) {
  // Every kind not listed here falls to the default, and that includes all the numeric kinds, so
  // integers and floats alike read "a number".
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

// The lookup is by exact, case-sensitive name, and a missing member gets a different message from
// one of the wrong kind.
std::expected<std::string, std::string> object_member(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    return std::unexpected("struct Window is missing its member `" + std::string(name) + "`");
  }
  if (!found->is_string()) {
    return std::unexpected("struct Window: member `" + std::string(name) +
                           "` must be a string, not " + kind_of(*found));
  }
  return found->get<std::string>();
}

std::expected<Window, std::string> from_object(const json& object) {
  // Start is read first, so an object missing both members is reported as missing `start`.
  auto start = object_member(object, "start");
  if (!start) return std::unexpected(start.error());
  auto end = object_member(object, "end");
  if (!end) return std::unexpected(end.error());
  return Window{std::move(*start), std::move(*end)};
}

std::expected<Window, std::string> from_array(const json& array) {
  // Size is checked before kinds, so ["9:00"] reports its length rather than anything about
  // element 0.
  if (array.size() != 2) {
    return std::unexpected("struct Window with 2 elements: got an array of " +
                           std::to_string(array.size()));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (!array[i].is_string()) {
      return std::unexpected("struct Window with 2 elements: element " + std::to_string(i) +
                             " must be a string, not " + kind_of(array[i]));
    }
  }
  return Window{array[0].get<std::string>(), array[1].get<std::string>()};
}

}  // namespace

std::expected<Window, std::string> read_window(const json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  return std::unexpected("struct Window must be an object or an array, not " + kind_of(value));
}

std::expected<std::vector<Window>, std::string> read_windows_argument(const json& windows) {
  if (!windows.is_array()) {
    return std::unexpected(std::string(kArgumentError) +
                           " must be an array of struct Window, not " + kind_of(windows));
  }
  std::vector<Window> read;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    auto window = read_window(windows[i]);
    if (!window) {
      return std::unexpected(std::string(kArgumentError) + ", element " + std::to_string(i) + ": " +
                             window.error());
    }
    read.push_back(std::move(*window));
  }
  return read;
}

}  // namespace veyla::power
