#include "shell/window_state.hpp"

#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>

#include "common/files.hpp"
#include "platform/atomic_file.hpp"

namespace veyla::shell {

namespace {

using Flag = WindowStatePlugin::Flag;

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

template <typename T>
void write_member(nlohmann::json& object, const char* name, const std::optional<T>& value) {
  if (value) object[name] = *value;
}

WindowGeometry geometry_from_json(const nlohmann::json& object) {
  WindowGeometry geometry;
  read_member(object, "width", geometry.width);
  read_member(object, "height", geometry.height);
  read_member(object, "x", geometry.x);
  read_member(object, "y", geometry.y);
  read_member(object, "maximized", geometry.maximized);
  read_member(object, "fullscreen", geometry.fullscreen);
  read_member(object, "decorated", geometry.decorated);
  return geometry;
}

nlohmann::json geometry_to_json(const WindowGeometry& geometry) {
  auto object = nlohmann::json::object();
  write_member(object, "width", geometry.width);
  write_member(object, "height", geometry.height);
  write_member(object, "x", geometry.x);
  write_member(object, "y", geometry.y);
  write_member(object, "maximized", geometry.maximized);
  write_member(object, "fullscreen", geometry.fullscreen);
  write_member(object, "decorated", geometry.decorated);
  return object;
}

template <typename T>
void merge(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

}  // namespace

WindowStateStore::WindowStateStore(std::filesystem::path file, const WindowStatePlugin& settings)
    : file_(std::move(file)),
      remembered_(settings.remembered),
      excluded_(settings.excluded_labels) {
  auto text = read_whole_file(file_);
  if (!text) return;
  auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return;  // corrupt: start afresh, the next save replaces it
  for (const auto& [label, object] : json.items()) {
    if (object.is_object()) windows_[label] = geometry_from_json(object);
  }
}

WindowGeometry WindowStateStore::remembered_part(const WindowGeometry& geometry) const {
  WindowGeometry kept;
  if (remembered_ & Flag::size) {
    kept.width = geometry.width;
    kept.height = geometry.height;
  }
  if (remembered_ & Flag::position) {
    kept.x = geometry.x;
    kept.y = geometry.y;
  }
  if (remembered_ & Flag::maximized) kept.maximized = geometry.maximized;
  if (remembered_ & Flag::fullscreen) kept.fullscreen = geometry.fullscreen;
  if (remembered_ & Flag::decorations) kept.decorated = geometry.decorated;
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
  merge(stored.width, kept.width);
  merge(stored.height, kept.height);
  merge(stored.x, kept.x);
  merge(stored.y, kept.y);
  merge(stored.maximized, kept.maximized);
  merge(stored.fullscreen, kept.fullscreen);
  merge(stored.decorated, kept.decorated);
}

Result WindowStateStore::save() {
  std::lock_guard writing(write_mutex_);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    auto json = nlohmann::json::object();
    for (const auto& [label, geometry] : windows_) json[label] = geometry_to_json(geometry);
    text = json.dump(2);
  }
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  return platform::write_file_atomically(file_, text);
}

}  // namespace veyla::shell
