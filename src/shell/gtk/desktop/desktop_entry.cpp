/*
 * Builds a desktop entry's text. quote_exec_argument quotes one argument, exec_command_line joins
 * the quoted executable and arguments, and desktop_entry_text escapes each value for the key file,
 * so an Exec value is escaped twice.
 */
#include "shell/gtk/desktop/desktop_entry.hpp"

#include <algorithm>

namespace veyla::shell::gtk {

namespace {

bool is_reserved(char c) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return kReserved.find(c) != std::string_view::npos;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  // An empty argument is quoted so that it still counts as one argument; "--background" stays
  // bare.
  const bool quoted = argument.empty() || std::ranges::any_of(argument, is_reserved);
  std::string text = quoted ? "\"" : "";
  for (const char c : argument) {
    // A '%' is doubled whether or not the argument is quoted: "50% off" becomes "\"50%% off\"".
    if (c == '%') {
      text += "%%";
      continue;
    }
    // Inside double quotes only these four characters keep a special meaning, so "it's" gets no
    // backslash.
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
    text += c;
  }
  if (quoted) text += '"';
  return text;
}

std::string exec_command_line(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments) {
  std::string line = quote_exec_argument(executable.string());
  for (const auto& argument : arguments) line.append(" ").append(quote_exec_argument(argument));
  return line;
}

std::string escape_entry_value(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (const char c = value[i]) {
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\r':
        text += "\\r";
        break;
      case ' ':
        // Only a blank at index 0 becomes "\s": " a b" gives "\sa b".
        text += i == 0 ? "\\s" : " ";
        break;
      default:
        text += c;
    }
  }
  return text;
}

std::string desktop_entry_text(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& [key, value] : fields)
    text.append(key).append("=").append(escape_entry_value(value)).append("\n");
  return text;
}

}  // namespace veyla::shell::gtk
