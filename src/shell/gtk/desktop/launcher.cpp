/*
 * Builds and writes the program's XDG launcher. launcher_for takes the identifier, name, window
 * class and listing from the app context and pairs them with the executable. launcher_entry_text
 * renders these as a desktop entry whose MimeType lists one scheme handler type per URL scheme.
 * write_launcher decodes the PNG's size, writes the icon into the hicolor folder of that size,
 * then writes the entry into applications/, and stops at the first failure.
 */
#include "shell/gtk/desktop/launcher.hpp"

#include <string_view>
#include <utility>

#include "platform/icon_resource.hpp"
#include "shell/gtk/desktop/desktop_entry.hpp"
#include "shell/gtk/desktop/xdg_files.hpp"

namespace veyla::shell::gtk {

namespace {

// A list value of a desktop entry: every item followed by ';'.
std::string entry_list(const std::vector<std::string>& items) {
  std::string text;
  // Every item, the last one too, ends in ';'; an empty list gives an empty string.
  for (const auto& item : items) text.append(item).append(";");
  return text;
}

}  // namespace

std::string scheme_handler_mime_type(const std::string& scheme) {
  return "x-scheme-handler/" + scheme;
}

std::string window_class(const AppConfig& config) { return config.product_name; }

Launcher launcher_for(const AppContext& context, std::filesystem::path executable) {
  return {
      .identifier = context.app_config.identifier,
      .name = context.app_config.product_name,
      .window_class = window_class(context.app_config),
      .listing = context.listing,
      .executable = std::move(executable),
  };
}

std::string launcher_entry_text(const Launcher& launcher, const std::vector<std::string>& schemes) {
  std::vector<std::string> mime_types;
  for (const auto& scheme : schemes) mime_types.push_back(scheme_handler_mime_type(scheme));
  // Icon holds the identifier rather than a path, so the desktop finds it through the icon theme
  // where write_launcher puts it; Exec ends in %u so the desktop can pass one link of the schemes.
  return desktop_entry_text({
      {"Type", "Application"},
      {"Name", launcher.name},
      {"Comment", launcher.listing.comment},
      {"Icon", launcher.identifier},
      {"Exec", exec_command_line(launcher.executable, {}) + " %u"},
      {"Terminal", "false"},
      {"Categories", entry_list(launcher.listing.categories)},
      {"StartupWMClass", launcher.window_class},
      {"MimeType", entry_list(mime_types)},
  });
}

Result write_launcher(const std::filesystem::path& data_dir, const Launcher& launcher,
                      const std::vector<std::string>& schemes) {
  const auto& icon = launcher.listing.icon_png;
  const auto size = platform::image_size(icon);
  // Nothing has been written yet, so an icon that cannot be decoded leaves the data folder as it
  // was.
  if (!size) return std::unexpected("the program icon: " + size.error());
  // The folder is named after the decoded image, so a 256 by 256 PNG lands in
  // icons/hicolor/256x256/apps.
  const auto icon_folder = data_dir / "icons" / "hicolor" /
                           (std::to_string(size->width) + "x" + std::to_string(size->height)) /
                           "apps";
  // The icon first: the entry must not name an icon the theme cannot find yet.
  auto written =
      write_user_file(icon_folder / (launcher.identifier + ".png"),
                      std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()));
  if (!written) return written;
  return write_user_file(data_dir / "applications" / (launcher.identifier + ".desktop"),
                         launcher_entry_text(launcher, schemes));
}

}  // namespace veyla::shell::gtk
