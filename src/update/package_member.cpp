/*
 * Turns archive member names and symlink targets into slash-separated parts, dropping empty and
 * "." parts. The unpacker uses these parts to walk a member's folders one at a time and to decide
 * whether a link escapes its root.
 */
#include "update/package_member.hpp"

#include <ranges>

namespace veyla::update {

namespace {

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  for (auto part : path | std::views::split('/')) {
    std::string_view text(part.begin(), part.end());
    if (!text.empty() && text != ".") parts.push_back(text);
  }
  return parts;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> member_parts(std::string_view name) {
  if (name.starts_with('/')) return std::unexpected("its name is absolute");
  std::vector<std::string> parts;
  for (auto part : split_path(name)) {
    if (part == "..") return std::unexpected("its name climbs out with \"..\"");
    parts.emplace_back(part);
  }
  return parts;
}

bool link_stays_inside(std::size_t depth, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  const auto parts = split_path(target);
  // climbs points at the first part that is not "..", so levels counts the leading ones. For
  // example, depth 1 with "../lib/x" gives levels 1 and is allowed, while "a/../x" has a later
  // ".." and is refused.
  const auto climbs = std::ranges::find_if(parts, [](auto part) { return part != ".."; });
  const auto levels = static_cast<std::size_t>(climbs - parts.begin());
  return levels <= depth && std::ranges::find(climbs, parts.end(), "..") == parts.end();
}

}  // namespace veyla::update
