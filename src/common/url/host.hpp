#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyla::url_internal {

// The host as a URL writes it, or nothing when the text is no valid host. A special URL's host
// (`opaque` false) is a domain mapped to lower-case ASCII, an IPv4 address in its dotted form or
// a bracketed IPv6 address; another URL's host keeps its text with controls and non-ASCII
// escaped. An empty text makes the empty host.
std::optional<std::string> parse_host(std::string_view text, bool opaque);

}  // namespace veyla::url_internal
