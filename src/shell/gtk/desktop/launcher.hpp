#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/result.hpp"

namespace veyla::shell::gtk {

// The MIME type through which a desktop finds the handler of a URL scheme.
std::string scheme_handler_mime_type(const std::string& scheme);

// The class the program's windows carry (WM_CLASS on X11); the launcher names it, so that a dock
// groups the windows under the launcher.
std::string window_class(const AppConfig& config);

// The program's launcher on an XDG desktop: the desktop entry <identifier>.desktop, shown in the
// menus and opening links of the schemes, and the icon it names through the icon theme.
struct Launcher {
  std::string identifier;
  std::string name;
  std::string window_class;
  DesktopListing listing;
  std::filesystem::path executable;
};

Launcher launcher_for(const AppContext& context, std::filesystem::path executable);

std::string launcher_entry_text(const Launcher& launcher, const std::vector<std::string>& schemes);

// Lays the launcher down in a data folder ($XDG_DATA_HOME, or an installation's share/):
// applications/<identifier>.desktop and icons/hicolor/<W>x<H>/apps/<identifier>.png. A file that
// already holds what it would get is left alone.
Result write_launcher(const std::filesystem::path& data_dir, const Launcher& launcher,
                      const std::vector<std::string>& schemes);

}  // namespace veyla::shell::gtk
