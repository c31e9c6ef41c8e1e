#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace veyla::update {

// The folder names leading to a package member, from its name in the archive: "./" and empty
// parts dropped. Refuses absolute names and any "..": a member must stay inside the folder it is
// unpacked into. The root itself ("./") gives no parts.
std::expected<std::vector<std::string>, std::string> member_parts(std::string_view name);

// Whether a symbolic link `depth` folders below the root, pointing at `target`, stays inside the
// root. Only leading ".." parts may climb, and never above the root, so following the link never
// leaves the folder even when it passes through other links that stay inside.
bool link_stays_inside(std::size_t depth, std::string_view target);

}  // namespace veyla::update
