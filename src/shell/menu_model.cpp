/*
 * ModelMenuItem keeps its spec under a mutex; a setter notifies listeners only when the value
 * really changes, and it calls them outside the lock so they can read spec(). listen stores each
 * listener under a fresh id and returns a handle that removes that id once dropped.
 */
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

ModelMenuItem::Subscription ModelMenuItem::listen(std::function<void()> listener) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = ++last_listener_;
    listeners_.emplace(id, std::move(listener));
  }
  // A null shared_ptr still runs its deleter when the last copy goes; the weak reference makes a
  // drop after the item is gone do nothing.
  return Subscription(nullptr, [item = weak_from_this(), id](void*) {
    if (auto alive = item.lock()) {
      std::lock_guard lock(alive->mutex_);
      alive->listeners_.erase(id);
    }
  });
}

void ModelMenuItem::changed() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  // Outside the lock: a listener reads the item back.
  for (const auto& listener : listeners) listener();
}

}  // namespace veyla::shell
