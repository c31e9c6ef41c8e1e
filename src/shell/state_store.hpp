/*
 * Holds one shared value per C++ type, keyed by its type_index, so get<T> finds what manage<T>
 * stored.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace veyla::shell {

// Values the shell manages for the commands, one per type.
class StateStore {
 public:
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    // try_emplace keeps the first value managed for a type; a later manage of the same type is
    // ignored.
    values_.try_emplace(std::type_index(typeid(T)), std::move(value));
  }

  template <typename T>
  std::shared_ptr<T> get() const {
    auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace veyla::shell
