/*
 * Edits mimeapps.list text so that one MIME type gets a given default application. The text is
 * split into lines and scanned once. The scan replaces any assignment of that type in any [Default
 * Applications] group and notes the spot after the first such group's last non-blank line. The
 * lines are then joined with a line feed after each one.
 */
#include "shell/gtk/desktop/mimeapps.hpp"

#include <optional>
#include <vector>

namespace veyla::shell::gtk {

namespace {

constexpr std::string_view kDefaultsGroup = "[Default Applications]";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // A text ending in '\n' yields no empty last line, since the loop stops once the rest is
    // empty; without a final '\n' the last piece is still kept.
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_group_header(std::string_view line) { return trimmed(line).starts_with('['); }

bool assigns(std::string_view line, std::string_view key) {
  const auto equals = line.find('=');
  // Keys are compared trimmed, so "x/tv = a" matches the key x/tv while "x/tvx=a" does not.
  return equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key;
}

}  // namespace

std::string with_default_application(std::string_view text, std::string_view mime_type,
                                     std::string_view desktop_id) {
  const std::string assignment = std::string(mime_type) + "=" + std::string(desktop_id);
  auto lines = split_lines(text);

  bool in_defaults = false;        // in any [Default Applications] group
  bool in_first_defaults = false;  // in the first one, where a new entry goes
  bool replaced = false;
  std::optional<std::size_t> insert_at;  // after the first group's last entry
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_group_header(lines[i])) {
      in_defaults = trimmed(lines[i]) == kDefaultsGroup;
      // insert_at is set only at the first defaults header, so later defaults groups can have
      // entries replaced but never receive the new one.
      in_first_defaults = in_defaults && !insert_at;
      if (in_first_defaults) insert_at = i + 1;
      continue;
    }
    if (in_defaults && assigns(lines[i], mime_type)) {
      lines[i] = assignment;
      replaced = true;
    }
    // Blank lines don't move insert_at, so the new entry follows the group's last entry and goes
    // before any blank separator.
    if (in_first_defaults && !trimmed(lines[i]).empty()) insert_at = i + 1;
  }

  if (!replaced && insert_at) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insert_at), assignment);
  } else if (!replaced) {
    // A blank line separates the new group from any non-blank line before it.
    if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back(kDefaultsGroup);
    lines.push_back(assignment);
  }

  std::string result;
  for (const auto& line : lines) result.append(line).append("\n");
  return result;
}

}  // namespace veyla::shell::gtk
