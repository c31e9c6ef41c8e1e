#include "power/windows_command_line.hpp"

#include <string_view>

namespace veyla::power {

namespace {

void append_argument(std::string& line, std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
  if (quoted) line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // A quote after n backslashes becomes 2n + 1 backslashes and the quote.
      if (c == '"') line.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    line += c;
  }
  // Backslashes before the closing quote are doubled so that it still closes.
  if (quoted) {
    line.append(backslashes, '\\');
    line += '"';
  }
}

}  // namespace

std::string windows_command_line(std::span<const std::string> arguments) {
  std::string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += ' ';
    append_argument(line, argument);
  }
  return line;
}

}  // namespace veyla::power
