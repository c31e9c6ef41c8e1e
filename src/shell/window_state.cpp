/*
 * Loads, merges and writes the remembered window geometry. One property table drives JSON reading,
 * JSON writing and the filtering by settings, so a property added there takes part in all three.
 * save takes its snapshot under mutex_ and writes it under write_mutex_.
 */
#include "shell/window_state.hpp"

#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>

#include "common/files.hpp"
#include "platform/atomic_file.hpp"

namespace veyla::shell {

namespace {

using Flag = WindowStatePlugin::Flag;

// Each property: its name in the file and the setting that remembers it.
template <typename Visit>
void each_property(Visit&& visit) {
  visit("width", &WindowGeometry::width, Flag::size);
  visit("height", &WindowGeometry::height, Flag::size);
  visit("x", &WindowGeometry::x, Flag::position);
  visit("y", &WindowGeometry::y, Flag::position);
  visit("maximized", &WindowGeometry::maximized, Flag::maximized);
  visit("fullscreen", &WindowGeometry::fullscreen, Flag::fullscreen);
  visit("decorated", &WindowGeometry::decorated, Flag::decorations);
}

// A member is set only when the JSON value has the matching kind: booleans for bool, integers for
// int. So "maximized": 1 or "width": "wide" leaves the member absent.
template <typename T>
void read_member(const nlohmann::json& object, const char* name, std::optional<T>& into) {
  auto found = object.find(name);
  if (found == object.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (found->is_boolean()) into = found->get<bool>();
  } else {
    if (found->is_number_integer()) into = found->get<T>();
  }
}

WindowGeometry geometry_from_json(const nlohmann::json& object) {
  WindowGeometry geometry;
  each_property(
      [&](const char* name, auto member, Flag) { read_member(object, name, geometry.*member); });
  return geometry;
}

nlohmann::json geometry_to_json(const WindowGeometry& geometry) {
  auto object = nlohmann::json::object();
  each_property([&](const char* name, auto member, Flag) {
    if (const auto& value = geometry.*member) object[name] = *value;
  });
  return object;
}

}  // namespace

WindowStateStore::WindowStateStore(std::filesystem::path file, const WindowStatePlugin& settings)
    : file_(std::move(file)),
      remembered_(settings.remembered),
      excluded_(settings.excluded_labels) {
  auto text = read_whole_file(file_);
  if (!text) return;
  // With exceptions off, a parse error yields a discarded value, which fails is_object just as
  // arrays and strings do.
  auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return;  // corrupt: start afresh, the next save replaces it
  for (const auto& [label, object] : json.items()) {
    // Entries that are not objects are skipped. Excluded labels and unremembered properties are
    // loaded as they are, and they are filtered only by restored.
    if (object.is_object()) windows_[label] = geometry_from_json(object);
  }
}

WindowGeometry WindowStateStore::remembered_part(const WindowGeometry& geometry) const {
  WindowGeometry kept;
  each_property([&](const char*, auto member, Flag setting) {
    // remembered_ is a bit set of Flag values. For example, with size alone, width and height are
    // copied and the other properties stay absent.
    if (remembered_ & setting) kept.*member = geometry.*member;
  });
  return kept;
}

std::optional<WindowGeometry> WindowStateStore::restored(const std::string& label) const {
  if (excluded_.contains(label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return remembered_part(found->second);
}

void WindowStateStore::record(const std::string& label, const WindowGeometry& geometry) {
  if (excluded_.contains(label)) return;
  const auto kept = remembered_part(geometry);
  std::lock_guard lock(mutex_);
  auto& stored = windows_[label];
  each_property([&](const char*, auto member, Flag) {
    // Only properties present after filtering overwrite the stored ones, so a record without a
    // width keeps the width recorded earlier.
    if (kept.*member) stored.*member = kept.*member;
  });
}

Result WindowStateStore::save() {
  std::lock_guard writing(write_mutex_);
  std::string text;
  {
    // The map is serialized inside this scope, and mutex_ is released before any disk work, so
    // record and restored are not held up by the write.
    std::lock_guard lock(mutex_);
    auto json = nlohmann::json::object();
    for (const auto& [label, geometry] : windows_) json[label] = geometry_to_json(geometry);
    text = json.dump(2);
  }
  std::error_code ignored;
  // A failure here is ignored; the write below then fails and returns the error.
  std::filesystem::create_directories(file_.parent_path(), ignored);
  return platform::write_file_atomically(file_, text);
}

}  // namespace veyla::shell
