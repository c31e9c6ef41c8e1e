#pragma once

#include <string>
#include <string_view>

namespace veyla {

// True for the Unicode White_Space characters.
bool is_white_space(char32_t c);

// Removes leading and trailing White_Space characters from UTF-8 text.
std::string_view trim_white_space(std::string_view utf8);

// False for control, format, separator (except U+0020), private-use and surrogate code points,
// and for the non-characters U+FFFE and U+FFFF of every plane.
bool is_printable(char32_t c);

// Decodes the code point at `pos` and advances `pos`; an invalid sequence yields U+FFFD and
// advances by one byte.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

// Replaces each maximal invalid sequence with one U+FFFD, as the WHATWG UTF-8 decoder does.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace veyla
