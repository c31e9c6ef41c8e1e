#pragma once

#include <string>
#include <string_view>

namespace veyla {

// Writes text as a double-quoted script string literal: '"' and '\' get a backslash; tab, CR, LF
// and NUL become \t, \r, \n and \0; other non-printable characters become \u{hex}; everything
// else, single quotes and non-ASCII letters included, stays as it is.
std::string quote_for_script(std::string_view utf8);

}  // namespace veyla
