/*
 * Parses group-and-key text into a map of groups, each mapping trimmed keys to trimmed but still
 * escaped values. parse makes one pass over the lines. value looks up a group and then a key, and
 * undoes the escapes only at that point. list splits that unescaped value on ';'. read_key_file
 * checks the file's size before reading it and then hands the text to parse.
 */
#include "platform/key_file.hpp"

#include <ranges>

#include "common/files.hpp"

namespace veyla::platform {

namespace {

// Gives an empty view for text that is all blanks, and otherwise the span from the first to the
// last non-blank character, e.g. "  a b\r" gives "a b".
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string unescaped(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:  // not an escape here: an Exec line, for one, has its own
        text += '\\';
        text += value[i];
    }
  }
  return text;
}

}  // namespace

std::optional<KeyFile> KeyFile::parse(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  KeyFile file;
  Group* group = nullptr;
  // Only '\n' splits lines. A '\r' left over from a CRLF ending is removed by trimmed.
  for (const auto raw_line : std::views::split(text, '\n')) {
    const auto line = trimmed(std::string_view(raw_line.begin(), raw_line.end()));
    if (line.starts_with('[') && line.ends_with(']')) {
      // A repeated group header reopens the same map entry, so its keys join the earlier ones.
      group = &file.groups_[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    const auto equals = line.find('=');
    // The line is already trimmed, so an indented '#' still marks a comment. Pairs before the
    // first header have no group and are skipped.
    if (!group || line.starts_with('#') || equals == std::string_view::npos) continue;
    // emplace leaves an existing key untouched, which is why the first value of a repeated key is
    // the one kept.
    group->emplace(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
  }
  return file;
}

std::optional<std::string> KeyFile::value(std::string_view group, std::string_view key) const {
  const auto found_group = groups_.find(group);
  if (found_group == groups_.end()) return std::nullopt;
  const auto found = found_group->second.find(key);
  if (found == found_group->second.end()) return std::nullopt;
  return unescaped(found->second);
}

std::vector<std::string> KeyFile::list(std::string_view group, std::string_view key) const {
  std::vector<std::string> items;
  const auto text = value(group, key);
  if (!text) return items;
  for (const auto item : std::views::split(*text, ';')) {
    // Empty items are dropped, so "a;;b;" gives just "a" and "b".
    if (!item.empty()) items.emplace_back(item.begin(), item.end());
  }
  return items;
}

std::optional<KeyFile> read_key_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // Checking the size first means an oversized file is never read into memory. file_size also
  // reports an error for a missing path or a folder.
  if (error || size > kLargestKeyFileBytes) return std::nullopt;
  const auto text = read_whole_file(path);
  if (!text) return std::nullopt;
  return KeyFile::parse(*text);
}

}  // namespace veyla::platform
