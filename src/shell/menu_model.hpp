#pragma once

#include <cstdint>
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
