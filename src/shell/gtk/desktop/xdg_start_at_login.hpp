#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace veyla::shell::gtk {

// Start at login on an XDG desktop: the autostart entry
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, whose Exec is the executable followed by
// exactly the launch arguments. Registered means the entry exists.
class XdgStartAtLogin final : public StartAtLogin {
 public:
  XdgStartAtLogin(std::string identifier, std::string product_name,
                  std::filesystem::path executable, std::vector<std::string> launch_arguments);

  Result enable() override;
  Result disable() override;
  std::expected<bool, std::string> is_enabled() override;

 private:
  std::filesystem::path entry_path() const;

  const std::string identifier_;
  const std::string product_name_;
  const std::filesystem::path executable_;
  const std::vector<std::string> launch_arguments_;
};

}  // namespace veyla::shell::gtk
