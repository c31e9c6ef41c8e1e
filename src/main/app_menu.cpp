/*
 * Builds the main window's menu bar from constexpr tables. Each submenu is a label and a span of
 * entry definitions. Each definition becomes a separator, the About item, or a plain item with an
 * id, a label and an optional accelerator. build_app_menu walks the tables in order and returns
 * the first error from any create call, so no partly built menu is returned.
 */
#include "main/app_menu.hpp"

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace veyla::program {

namespace {

enum class Kind { item, separator, about };

// string_view fields point at string literals, so the tables can be constexpr.
struct EntryDef {
  Kind kind;
  std::string_view id;
  std::string_view label;
  std::string_view accelerator;  // empty: none
};

constexpr EntryDef item(std::string_view id, std::string_view label,
                        std::string_view accelerator = {}) {
  return {Kind::item, id, label, accelerator};
}
// Separators and the About entry have no id; only Kind::item entries use the id and accelerator.
constexpr EntryDef kSeparator{Kind::separator, {}, {}, {}};
constexpr EntryDef kAbout{Kind::about, {}, "About Veyla", {}};

constexpr std::array kFile{
    item("settings", "Settings…", "Ctrl+,"),
    item("check_updates", "Check for Updates…"),
    kSeparator,
    kAbout,
    kSeparator,
    item("close_window", "Close Window", "Ctrl+W"),
    item("quit", "Quit Veyla", "Ctrl+Q"),
};
constexpr std::array kView{
    item("reload", "Reload", "CmdOrCtrl+R"),
    item("back", "Back", "CmdOrCtrl+["),
    item("home", "Dashboard home", "CmdOrCtrl+Shift+H"),
    kSeparator,
    item("browser", "Open This Page in Browser"),
    item("pages", "Show or Hide Pages…"),
};
// Ids are handed on exactly as written: "go:" with nothing after it is the Overview entry.
constexpr std::array kGo{
    item("go:", "Overview", "CmdOrCtrl+1"),
    item("go:calendar", "Calendar", "CmdOrCtrl+2"),
    item("go:results", "Results", "CmdOrCtrl+3"),
    kSeparator,
    item("go:videos", "Video library"),
    item("go:footage", "Send footage", "CmdOrCtrl+Shift+F"),
    item("go:uploads", "Uploads", "CmdOrCtrl+Shift+U"),
    kSeparator,
    item("go:livestreams", "Livestreams"),
    item("go:accounts", "Connected accounts"),
    item("go:profile", "Your profile and notifications"),
};
// "go:uploads" also appears in kGo, so both menu entries report the same id.
constexpr std::array kKestrow{
    item("go:kestrow", "Kestrow page"),
    item("kes_setup", "Kestrow Setup…"),
    item("orvet", "Open Orvet"),
    kSeparator,
    item("go:settings/app#dev-in", "Audio and Video Settings…"),
    item("go:uploads", "Uploads"),
};
constexpr std::array kHelp{
    item("help_mail", "Email Tolvaren for Help"),
    item("help_download", "Download Page"),
};

struct SubmenuDef {
  std::string_view label;
  std::span<const EntryDef> entries;
};

// The explicit element type lets arrays of different lengths become spans. The order here is the
// order of the bar, with File first.
constexpr std::array<SubmenuDef, 5> kAppMenu{{
    {"File", kFile},
    {"View", kView},
    {"Go", kGo},
    {"Kestrow", kKestrow},
    {"Help", kHelp},
}};

std::expected<std::shared_ptr<shell::MenuEntry>, std::string> build_entry(shell::App& app,
                                                                          const EntryDef& def) {
  // Separator and About return at once; the item case leaves the switch for the code below.
  switch (def.kind) {
    case Kind::separator:
      return app.create_separator();
    case Kind::about:
      // The About item gets the fixed application name "Veyla", while its label comes from the
      // table.
      return app.create_about_item(std::string(def.label), "Veyla");
    case Kind::item:
      break;
  }
  // An empty accelerator becomes nullopt, never an empty string.
  auto accelerator = def.accelerator.empty()
                         ? std::nullopt
                         : std::optional<std::string>(std::string(def.accelerator));
  auto created = app.create_menu_item(
      {.id = std::string(def.id), .text = std::string(def.label), .accelerator = accelerator});
  if (!created) return std::unexpected(created.error());
  return *created;
}

}  // namespace

std::expected<std::shared_ptr<shell::Menu>, std::string> build_app_menu(shell::App& app) {
  std::vector<std::shared_ptr<shell::MenuEntry>> submenus;
  for (const auto& submenu : kAppMenu) {
    std::vector<std::shared_ptr<shell::MenuEntry>> entries;
    for (const auto& def : submenu.entries) {
      auto entry = build_entry(app, def);
      // The first failure ends the whole build, and the entries made so far are dropped with the
      // local vectors.
      if (!entry) return std::unexpected(entry.error());
      entries.push_back(std::move(*entry));
    }
    auto built = app.create_submenu(std::string(submenu.label), std::move(entries));
    if (!built) return std::unexpected(built.error());
    submenus.push_back(std::move(*built));
  }
  return app.create_menu(std::move(submenus));
}

}  // namespace veyla::program
