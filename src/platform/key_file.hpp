#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyla::platform {

// The "[Group]" and "Key=Value" text that desktop entries and the MIME association lists share.
// Comments, lines outside any group and lines without '=' are passed over.
class KeyFile {
 public:
  // Nothing for text holding a NUL byte, which no key file does.
  static std::optional<KeyFile> parse(std::string_view text);

  // The value with the escapes \s \n \t \r \\ undone; the first one when the key repeats.
  std::optional<std::string> value(std::string_view group, std::string_view key) const;
  // The non-empty items of a ';'-separated value.
  std::vector<std::string> list(std::string_view group, std::string_view key) const;

 private:
  using Group = std::map<std::string, std::string, std::less<>>;
  std::map<std::string, Group, std::less<>> groups_;
};

// No key file the desktop writes comes near this; a larger file is not read.
inline constexpr std::uintmax_t kLargestKeyFileBytes = 4 << 20;

// The key file at `path`; nothing when it is not a readable regular file, is larger than
// kLargestKeyFileBytes or is not text.
std::optional<KeyFile> read_key_file(const std::filesystem::path& path);

}  // namespace veyla::platform
