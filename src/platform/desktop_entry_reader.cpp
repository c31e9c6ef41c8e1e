#include "platform/desktop_entry_reader.hpp"

#include <string_view>
#include <vector>

namespace veyla::platform {

namespace {

constexpr std::string_view kEntryGroup = "Desktop Entry";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash makes these stand for themselves.
bool is_quoted_escape(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

// The words of an Exec line, or nothing when a quote is left open.
std::optional<std::vector<std::string>> exec_words(std::string_view exec) {
  std::vector<std::string> words;
  std::optional<std::string> word;  // the one being read
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && is_quoted_escape(exec[i + 1])) {
        *word += exec[++i];
      } else {
        *word += c;
      }
    } else if (is_blank(c)) {
      if (word) words.push_back(std::move(*word));
      word.reset();
    } else {
      if (!word) word.emplace();
      if (c == '"') {
        quoted = true;
      } else {
        *word += c;
      }
    }
  }
  if (quoted) return std::nullopt;
  if (word) words.push_back(std::move(*word));
  return words;
}

// The word with each "%%", which field codes write for a literal '%', made one '%'.
std::string without_doubled_percent(std::string_view word) {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    text += word[i];
    if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
  }
  return text;
}

}  // namespace

std::optional<std::string> application_program_word(const KeyFile& entry) {
  if (entry.value(kEntryGroup, "Type") != "Application") return std::nullopt;
  if (entry.value(kEntryGroup, "Hidden") == "true") return std::nullopt;
  const auto exec = entry.value(kEntryGroup, "Exec");
  if (!exec) return std::nullopt;
  const auto words = exec_words(*exec);
  if (!words || words->empty() || words->front().empty()) return std::nullopt;
  return without_doubled_percent(words->front());
}

}  // namespace veyla::platform
