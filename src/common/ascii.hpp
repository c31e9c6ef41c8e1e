#pragma once

#include <string>
#include <string_view>

namespace veyla {

// Case rules of protocols and file names: ASCII letters only, whatever the locale.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace veyla
