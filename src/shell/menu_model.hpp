#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu.hpp"

namespace veyla::shell {

// Menus as plain data, shared by whatever shows them (a window's menu bar, the tray's menu).
// Item texts and enabled states change from any thread; whoever shows an item listens for that.

class ModelMenuItem final : public MenuItem, public std::enable_shared_from_this<ModelMenuItem> {
 public:
  // Keeps a listener on the item; dropping it removes the listener.
  using Subscription = std::shared_ptr<void>;

  explicit ModelMenuItem(MenuItemSpec spec) : spec_(std::move(spec)) {}

  const std::string& id() const override { return spec_.id; }
  Result set_text(std::string text) override;
  Result set_enabled(bool enabled) override;

  // The item as it is now.
  MenuItemSpec spec() const;
  // `listener` is called on the changing thread after every change, until the subscription goes.
  // The item must be owned by a shared_ptr.
  [[nodiscard]] Subscription listen(std::function<void()> listener);

 private:
  void changed();

  mutable std::mutex mutex_;
  MenuItemSpec spec_;
  std::uint64_t last_listener_ = 0;
  std::map<std::uint64_t, std::function<void()>> listeners_;
};

class ModelSeparator final : public MenuEntry {};

// The standard About entry: shows the program's About box.
class ModelAboutItem final : public MenuEntry {
 public:
  ModelAboutItem(std::string entry_label, std::string name)
      : label(std::move(entry_label)), app_name(std::move(name)) {}
  const std::string label;
  const std::string app_name;
};

class ModelSubmenu final : public MenuEntry {
 public:
  ModelSubmenu(std::string submenu_label, std::vector<std::shared_ptr<MenuEntry>> children)
      : label(std::move(submenu_label)), entries(std::move(children)) {}
  const std::string label;
  const std::vector<std::shared_ptr<MenuEntry>> entries;
};

// The one walk over a model menu's entries: calls `visit` with the entry as the model type it is
// (a shared_ptr to ModelMenuItem, ModelSeparator, ModelAboutItem or ModelSubmenu); each call
// returns std::expected<T, std::string>. An entry that the model did not make is an error.
template <typename T, typename Visitor>
std::expected<T, std::string> visit_model_entry(const std::shared_ptr<MenuEntry>& entry,
                                                Visitor&& visit) {
  if (auto item = std::dynamic_pointer_cast<ModelMenuItem>(entry)) return visit(item);
  if (auto separator = std::dynamic_pointer_cast<ModelSeparator>(entry)) return visit(separator);
  if (auto about = std::dynamic_pointer_cast<ModelAboutItem>(entry)) return visit(about);
  if (auto submenu = std::dynamic_pointer_cast<ModelSubmenu>(entry)) return visit(submenu);
  return std::unexpected("a menu entry that was not made by this shell's menu model");
}

// What choosing an entry of a shown menu does, wherever it is shown (menu bar, tray menu).
struct MenuActions {
  std::function<void(const std::string& id)> on_item;         // a plain item was chosen
  std::function<void(const std::string& app_name)> on_about;  // the About entry was chosen
};

class ModelMenu final : public Menu {
 public:
  explicit ModelMenu(std::vector<std::shared_ptr<MenuEntry>> children)
      : entries(std::move(children)) {}
  const std::vector<std::shared_ptr<MenuEntry>> entries;
};

}  // namespace veyla::shell
