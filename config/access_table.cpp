/*
 * Builds the permission manifests the program knows and resolves the main window's capability into
 * the shell's access table. build_manifests makes an app manifest with an allow- and a deny-
 * permission for each of the program's own commands. It also makes one core:<group> manifest per
 * core group, a core manifest whose default set names each group's default, and empty plug-in
 * manifests. resolve_access_table expands the capability's permissions into command keys with
 * Expander. It then gives every allowed and denied key the same grants, limited to the
 * capability's windows.
 */
#include "config/access_table.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <string_view>

#include "config/identity.hpp"

namespace veyla::config {

namespace {

// The app manifest holds the program's own commands. A reference without a colon is looked up in
// it, and its commands keep their bare names as keys.
constexpr std::string_view kAppManifest = "__app-acl__";

// The page commands the program itself answers.
constexpr std::array<std::string_view, 15> kAppCommands = {"kestrow_api",
                                                           "kestrow_open_nimbrel",
                                                           "kestrow_open_orvet",
                                                           "kestrow_open_setup",
                                                           "kestrow_set_autostart",
                                                           "kestrow_set_enabled",
                                                           "kestrow_status",
                                                           "power_hold",
                                                           "power_set_active_hours",
                                                           "power_set_mode",
                                                           "power_status",
                                                           "site_frame_allow",
                                                           "update_check",
                                                           "update_install",
                                                           "update_status"};

struct CoreGroup {
  std::string_view name;
  std::vector<std::string_view> defaults;  // the commands the group's default set allows
};

// In the order of the "core" default set. Of the window group only queries and the maximize
// toggle: pages may not move, resize, hide, close or retitle windows.
const std::vector<CoreGroup>& core_groups() {
  static const std::vector<CoreGroup> groups = {
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"resources", {"close"}},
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
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
  };
  return groups;
}

// The plug-ins are used from native code only, so their manifests grant pages nothing.
constexpr std::array<std::string_view, 7> kPluginManifests = {
    "start-at-login", "deep-link", "dialog", "notification", "opener", "updater", "window-state",
};

// Replaces underscores after joining, so "allow-" and "power_status" give "allow-power-status".
std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id = std::string(prefix) + std::string(command);
  std::ranges::replace(id, '_', '-');
  return id;
}

// A second permission with the same id replaces the first.
void add_permission(shell::PermissionManifest& manifest, std::string id,
                    std::vector<std::string> allow, std::vector<std::string> deny) {
  manifest.permissions[id] = {id, std::move(allow), std::move(deny)};
}

// The key a page calls a manifest's command by.
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifest) return std::string(command);
  // "core:window" and "title" give "plugin:window|title"; "dialog" and "open" give
  // "plugin:dialog|open".
  if (manifest.starts_with("core:")) manifest.remove_prefix(5);
  return "plugin:" + std::string(manifest) + "|" + std::string(command);
}

// Resolves permission references ("name", "manifest:name") into command keys; a name is the
// manifest's "default" set, one of its sets, or one of its permissions.
class Expander {
 public:
  explicit Expander(const Manifests& manifests) : manifests_(manifests) {}

  std::expected<void, std::string> expand(std::string_view reference, std::string_view within) {
    // Splits at the last colon, so "core:window:default" names manifest "core:window" and name
    // "default". With no colon, the manifest is `within`.
    auto colon = reference.rfind(':');
    std::string manifest_name(colon == reference.npos ? within : reference.substr(0, colon));
    std::string name(colon == reference.npos ? reference : reference.substr(colon + 1));
    auto manifest = manifests_.find(manifest_name);
    if (manifest == manifests_.end()) {
      return std::unexpected("permission \"" + std::string(reference) +
                             "\" names no known manifest \"" + manifest_name + "\"");
    }
    // A set of the given name is used before a permission of the same name.
    if (const auto* members = set_members(manifest->second, name)) {
      return expand_set(manifest_name + ":" + name, *members, manifest_name);
    }
    auto permission = manifest->second.permissions.find(name);
    if (permission == manifest->second.permissions.end()) {
      return std::unexpected("manifest \"" + manifest_name + "\" has no permission \"" + name +
                             "\"");
    }
    // A permission's allow and deny lists both add keys, so one key can land in both sets.
    for (const auto& command : permission->second.allow) {
      allowed.insert(command_key(manifest_name, command));
    }
    for (const auto& command : permission->second.deny) {
      denied.insert(command_key(manifest_name, command));
    }
    return {};
  }

  std::set<std::string> allowed;
  std::set<std::string> denied;

 private:
  static const std::vector<std::string>* set_members(const shell::PermissionManifest& manifest,
                                                     const std::string& name) {
    // "default" means the default set only when the manifest has one. Otherwise it is looked up
    // among the named sets.
    if (name == "default" && manifest.default_set) return &*manifest.default_set;
    auto set = manifest.sets.find(name);
    return set == manifest.sets.end() ? nullptr : &set->second;
  }

  std::expected<void, std::string> expand_set(const std::string& qualified,
                                              const std::vector<std::string>& members,
                                              std::string_view manifest_name) {
    // open_sets_ holds only the sets on the current expansion path. A set reached twice through
    // different paths is expanded twice, but one that reaches itself fails.
    if (!open_sets_.insert(qualified).second) {
      return std::unexpected("permission set \"" + qualified + "\" includes itself");
    }
    for (const auto& member : members) {
      // A member without a colon is looked up in the set's own manifest.
      if (auto expanded = expand(member, manifest_name); !expanded) return expanded;
    }
    open_sets_.erase(qualified);
    return {};
  }

  const Manifests& manifests_;
  std::set<std::string> open_sets_;  // sets being expanded, to catch a set that includes itself
};

Capability main_capability() {
  Capability capability{
      .windows = {"main"},
      .local = true,
      .remote_urls = {"https://" + std::string(site_host()) + "/*", "http://127.0.0.1:8795/*",
                      "http://localhost:8795/*", "http://127.0.0.1:8801/*",
                      "http://localhost:8801/*"},
      .permissions = {"core:default"},
  };
  // Each of the program's own commands is granted through its allow- permission, which expands
  // within the app manifest.
  for (auto command : kAppCommands)
    capability.permissions.push_back(permission_id("allow-", command));
  return capability;
}

}  // namespace

Manifests build_manifests() {
  Manifests manifests;
  auto& app = manifests[std::string(kAppManifest)];
  for (auto command : kAppCommands) {
    add_permission(app, permission_id("allow-", command), {std::string(command)}, {});
    add_permission(app, permission_id("deny-", command), {}, {std::string(command)});
  }

  auto& core = manifests["core"];
  // Starts empty and gets "core:<group>:default" for each group, in core_groups order.
  core.default_set.emplace();
  for (const auto& group : core_groups()) {
    auto name = "core:" + std::string(group.name);
    auto& manifest = manifests[name];
    manifest.default_set.emplace();
    for (auto command : group.defaults) {
      auto id = permission_id("allow-", command);
      add_permission(manifest, id, {std::string(command)}, {});
      manifest.default_set->push_back(std::move(id));
    }
    // For "path" this adds "core:path:default". The last colon splits that reference back into
    // manifest "core:path" and its default set.
    core.default_set->push_back(name + ":default");
  }

  // operator[] inserts an empty manifest, so references to a plug-in resolve but add no keys.
  for (auto plugin : kPluginManifests) manifests[std::string(plugin)];
  return manifests;
}

std::expected<shell::AccessTable, std::string> resolve_access_table(const Capability& capability,
                                                                    const Manifests& manifests) {
  Expander expander(manifests);
  for (const auto& permission : capability.permissions) {
    // For example, "core:default" expands the core default set to "core:path:default". That
    // expands "allow-basename" within "core:path" to the key "plugin:path|basename".
    if (auto expanded = expander.expand(permission, kAppManifest); !expanded) {
      return std::unexpected(expanded.error());
    }
  }

  std::vector<shell::CommandGrant> grants;
  // A grant without a URL pattern covers the local pages of the capability's windows.
  if (capability.local) grants.push_back({std::nullopt, capability.windows, {}});
  for (const auto& url : capability.remote_urls) {
    auto pattern = shell::UrlPattern::parse(url);
    // One unparsable pattern fails the whole table.
    if (!pattern) return std::unexpected("invalid URL pattern \"" + url + "\"");
    grants.push_back({std::move(pattern), capability.windows, {}});
  }

  shell::AccessTable table;
  // Every key receives its own copy of the same grant list.
  for (const auto& key : expander.allowed) table.allowed[key] = grants;
  for (const auto& key : expander.denied) table.denied[key] = grants;
  return table;
}

shell::AccessTable build_access_table(const Manifests& manifests) {
  auto table = resolve_access_table(main_capability(), manifests);
  // A resolution error here becomes an exception, so callers receive either a full table or
  // nothing.
  if (!table) throw std::logic_error("the access table cannot be built: " + table.error());
  return std::move(*table);
}

}  // namespace veyla::config
