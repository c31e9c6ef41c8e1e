#include "shell/menu_model.hpp"

namespace veyla::shell {

Result ModelMenuItem::set_text(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (spec_.text == text) return {};
    spec_.text = std::move(text);
  }
  changed();
  return {};
}

Result ModelMenuItem::set_enabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    if (spec_.enabled == enabled) return {};
    spec_.enabled = enabled;
  }
  changed();
  return {};
}

MenuItemSpec ModelMenuItem::spec() const {
  std::lock_guard lock(mutex_);
  return spec_;
}

void ModelMenuItem::add_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void ModelMenuItem::changed() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  // Outside the lock: a listener reads the item back.
  for (const auto& listener : listeners) listener();
}

}  // namespace veyla::shell
