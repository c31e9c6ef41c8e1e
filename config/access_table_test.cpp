/*
 * Tests the program's manifests and access table, then resolve_access_table on a small hand-made
 * set of manifests. The fixture builds the manifests and resolves the table from those same
 * manifests. The tests check the exact sorted command keys, the six grants each command gets, the
 * allow/deny pair per own command, and the manifest names. The sample tests trace how set
 * references expand across manifests and compare each resolution error's text exactly.
 */
#include "config/access_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

#include "config/identity.hpp"

namespace veyla::config {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Copies the keys in the map's own iteration order, which for std::map is sorted, so the result
// can be compared with a sorted expectation.
std::vector<std::string> keys_of(const auto& map) {
  auto keys = std::views::keys(map);
  return {keys.begin(), keys.end()};
}

// The commands pages may call, by group: the program's own, then the shell's core groups.
std::vector<std::string> expected_keys() {
  // An empty group name marks the program's own commands, which stay bare. The counts add up to
  // the 107 asserted below: 15 own, then 8, 4, 5, 22, 8, 1, 12, 4 and 28 for the shell's core
  // groups.
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"",
       {"kestrow_api", "kestrow_open_nimbrel", "kestrow_open_orvet", "kestrow_open_setup",
        "kestrow_set_autostart", "kestrow_set_enabled", "kestrow_status", "power_hold",
        "power_set_active_hours", "power_set_mode", "power_status", "site_frame_allow",
        "update_check", "update_install", "update_status"}},
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  std::vector<std::string> keys;
  for (const auto& [group, commands] : groups) {
    for (const auto& command : commands) {
      // For example, group "window" with command "title" gives "plugin:window|title".
      keys.push_back(group.empty() ? command : "plugin:" + group + "|" + command);
    }
  }
  // Sorting makes the order match the table's byte order, so bare and prefixed keys interleave.
  // For example, "kestrow_api" sorts before "plugin:app|name", which sorts before "power_hold"
  // because 'l' < 'o', and "update_check" comes after every "plugin:" key.
  std::ranges::sort(keys);
  return keys;
}

// A comparable projection of a grant: the remote pattern as its text, or nullopt for the local
// grant, plus the window and webview patterns.
struct GrantView {
  std::optional<std::string> remote;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool operator==(const GrantView&) const = default;
};

// Keeps the grants' order, so a comparison also checks that the local grant comes first and the
// remotes follow in capability order.
std::vector<GrantView> view(const std::vector<shell::CommandGrant>& grants) {
  std::vector<GrantView> result;
  for (const auto& grant : grants) {
    result.push_back({grant.remote ? std::optional(grant.remote->text()) : std::nullopt,
                      grant.window_patterns, grant.webview_patterns});
  }
  return result;
}

// Members initialise in declaration order, so `manifests` exists before `table` is resolved from
// it; swapping the two lines would read an unbuilt map.
class ProgramAccessTable : public ::testing::Test {
 protected:
  Manifests manifests = build_manifests();
  shell::AccessTable table = build_access_table(manifests);
};

// The denied map is empty because nothing the program's capability names resolves to a deny list.
TEST_F(ProgramAccessTable, GrantsExactlyTheListedCommandsInByteOrder) {
  auto keys = keys_of(table.allowed);
  EXPECT_EQ(keys.size(), 107u);
  EXPECT_THAT(keys, ElementsAreArray(expected_keys()));
  EXPECT_THAT(table.denied, IsEmpty());
}

TEST_F(ProgramAccessTable, EveryCommandHasTheSameSixGrantsForTheMainWindow) {
  const std::vector<std::string> main = {"main"};
  const std::vector<GrantView> expected = {
      {std::nullopt, main, {}},
      {"https://" + std::string(site_host()) + "/*", main, {}},
      {"http://127.0.0.1:8795/*", main, {}},
      {"http://localhost:8795/*", main, {}},
      {"http://127.0.0.1:8801/*", main, {}},
      {"http://localhost:8801/*", main, {}},
  };
  for (const auto& [key, grants] : table.allowed) {
    EXPECT_EQ(view(grants), expected) << key;
  }
}

// The 30 permissions are an allow and a deny for each of the 15 bare commands.
TEST_F(ProgramAccessTable, AppManifestHasAnAllowAndADenyPermissionPerCommandAndNoSets) {
  const auto& app = manifests.at("__app-acl__");
  EXPECT_FALSE(app.default_set);
  EXPECT_THAT(app.sets, IsEmpty());
  EXPECT_EQ(app.permissions.size(), 30u);
  for (const auto& key : expected_keys()) {
    // Plugin-prefixed keys belong to the core manifests, not to the program's.
    if (key.starts_with("plugin:")) continue;
    std::string id = key;
    // The identifier uses hyphens, so "power_set_mode" is looked up as "allow-power-set-mode" and
    // "deny-power-set-mode".
    std::ranges::replace(id, '_', '-');
    const auto& allow = app.permissions.at("allow-" + id);
    EXPECT_EQ(allow.identifier, "allow-" + id);
    EXPECT_THAT(allow.allow, ElementsAre(key));
    EXPECT_THAT(allow.deny, IsEmpty());
    const auto& deny = app.permissions.at("deny-" + id);
    EXPECT_EQ(deny.identifier, "deny-" + id);
    EXPECT_THAT(deny.allow, IsEmpty());
    EXPECT_THAT(deny.deny, ElementsAre(key));
  }
}

TEST_F(ProgramAccessTable, ManifestsAreTheProgramsTheCoresAndThePluginsOnesWithNothingForPages) {
  // Map order puts "core" before "core:app" because a prefix sorts first.
  EXPECT_THAT(keys_of(manifests),
              ElementsAre("__app-acl__", "core", "core:app", "core:event", "core:image",
                          "core:menu", "core:path", "core:resources", "core:tray", "core:webview",
                          "core:window", "deep-link", "dialog", "notification", "opener",
                          "start-at-login", "updater", "window-state"));
  // The core default set is a stored sequence, not sorted, so its listed order is checked
  // literally.
  EXPECT_THAT(*manifests.at("core").default_set,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  for (auto plugin : {"deep-link", "dialog", "notification", "opener", "start-at-login", "updater",
                      "window-state"}) {
    EXPECT_THAT(manifests.at(plugin).permissions, IsEmpty()) << plugin;
  }
}

// A small set of manifests to show how references expand.
Manifests sample_manifests() {
  // "both" is a set in the program's manifest. Group "core:grp" has a default set that nests the
  // set "extra" and a set "loop" that names itself. The "core" default points into "core:grp", and
  // "opener" has a single permission.
  Manifests manifests;
  auto& app = manifests["__app-acl__"];
  app.permissions["allow-a"] = {"allow-a", {"a"}, {}};
  app.permissions["deny-b"] = {"deny-b", {}, {"b"}};
  app.sets["both"] = {"allow-a", "deny-b"};
  auto& group = manifests["core:grp"];
  group.permissions["allow-x"] = {"allow-x", {"x"}, {}};
  group.permissions["allow-y"] = {"allow-y", {"y", "x"}, {}};
  group.default_set = {"allow-x", "extra"};
  group.sets["extra"] = {"allow-y"};
  group.sets["loop"] = {"core:grp:loop"};
  manifests["core"].default_set = {"core:grp:default"};
  manifests["opener"].permissions["allow-open"] = {"allow-open", {"open_url"}, {}};
  return manifests;
}

// Trace: "both" allows "a" and denies "b". "core:default" leads to "core:grp:default", giving "x"
// and, through "extra", "y" and "x" again. The "core:" prefix becomes "plugin:grp|". "a" is named
// twice but keeps one grant, and with `local` false that grant is the remote one only.
TEST(ResolveAccessTable, ExpandsNestedSetsAcrossManifestsAndCollectsDenials) {
  Capability capability{.windows = {"w*"},
                        .local = false,
                        .remote_urls = {"https://h.example/*"},
                        .permissions = {"both", "core:default", "opener:allow-open", "allow-a"}};

  auto table = resolve_access_table(capability, sample_manifests());

  ASSERT_TRUE(table) << table.error();
  EXPECT_THAT(keys_of(table->allowed),
              ElementsAre("a", "plugin:grp|x", "plugin:grp|y", "plugin:opener|open_url"));
  EXPECT_THAT(keys_of(table->denied), ElementsAre("b"));
  EXPECT_EQ(view(table->allowed.at("a")),
            (std::vector<GrantView>{{"https://h.example/*", {"w*"}, {}}}));
}

TEST(ResolveAccessTable, ReportsWhatDoesNotResolve) {
  struct Case {
    std::vector<std::string> permissions;
    std::vector<std::string> remote_urls;
    std::string error;
  };
  // Each case breaks exactly one thing: an unknown own permission, an unknown manifest, a missing
  // permission in a known manifest, a self-including set, and a remote pattern that is not a URL.
  const std::vector<Case> cases = {
      {{"allow-zzz"}, {}, "manifest \"__app-acl__\" has no permission \"allow-zzz\""},
      {{"nowhere:default"},
       {},
       "permission \"nowhere:default\" names no known manifest \"nowhere\""},
      {{"opener:default"}, {}, "manifest \"opener\" has no permission \"default\""},
      {{"core:grp:loop"}, {}, "permission set \"core:grp:loop\" includes itself"},
      {{"allow-a"}, {"not a url"}, "invalid URL pattern \"not a url\""},
  };
  // Everything else in the capability is valid, so any failure comes from the case's own
  // permissions or URLs.
  for (const auto& c : cases) {
    Capability capability{.windows = {"main"},
                          .local = true,
                          .remote_urls = c.remote_urls,
                          .permissions = c.permissions};
    auto table = resolve_access_table(capability, sample_manifests());
    ASSERT_FALSE(table) << c.error;
    EXPECT_EQ(table.error(), c.error);
  }
}

}  // namespace
}  // namespace veyla::config
