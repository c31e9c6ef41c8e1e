#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyla::shell::gtk {

// One argument of a desktop entry's Exec line: quoted when it holds a reserved character, with
// '"', '`', '$' and '\' escaped inside the quotes, and every '%' doubled so that it cannot be
// taken for a field code.
std::string quote_exec_argument(std::string_view argument);

// The executable and the arguments, each quoted, separated by blanks.
std::string exec_command_line(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments);

// A value as a desktop entry's key file holds it: '\', line breaks, tabs and a leading blank
// escaped.
std::string escape_entry_value(std::string_view value);

// "[Desktop Entry]" followed by one "key=value" line for each pair, values escaped.
std::string desktop_entry_text(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace veyla::shell::gtk
