#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/result.hpp"

namespace veyla::shell {

// A built menu entry (item, separator, About item or submenu) or a whole menu.
class MenuEntry {
 public:
  virtual ~MenuEntry() = default;
};

class Menu : public MenuEntry {};

// A plain item whose text and enabled state may change later, from any thread.
class MenuItem : public MenuEntry {
 public:
  virtual const std::string& id() const = 0;
  virtual Result set_text(std::string text) = 0;
  virtual Result set_enabled(bool enabled) = 0;
};

struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;  // e.g. "CmdOrCtrl+R"
};

}  // namespace veyla::shell
