#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyla::url_internal {

// UTS #46 ToASCII, non-transitional, with the bidi and joiner checks and without the STD3 and DNS
// length rules: the mapping browsers give a URL's domain. Nothing when the domain is invalid.
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

}  // namespace veyla::url_internal
