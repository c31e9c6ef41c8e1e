#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "shell/access.hpp"

namespace veyla::config {

// Permission manifests by component name: the program's "__app-acl__", the shell's "core" and its
// command groups ("core:app", ...), and the plug-ins.
using Manifests = std::map<std::string, shell::PermissionManifest>;

// Which pages may call what: window label patterns, local pages and remote URL patterns, and the
// permissions (or sets) they are granted, written "manifest:name" or, for the program's own, bare.
struct Capability {
  std::vector<std::string> windows;
  bool local = false;
  std::vector<std::string> remote_urls;
  std::vector<std::string> permissions;
};

Manifests build_manifests();

// Expands every permission of the capability into its commands and gives each one grant per
// context: local first, then the remote patterns in order.
std::expected<shell::AccessTable, std::string> resolve_access_table(const Capability& capability,
                                                                    const Manifests& manifests);

// The program's one capability (window "main", local pages, the site and four local origins)
// resolved against `manifests`; throws std::logic_error when they do not fit together.
shell::AccessTable build_access_table(const Manifests& manifests);

}  // namespace veyla::config
