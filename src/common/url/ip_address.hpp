#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyla::url_internal {

// Whether a domain's last label is a number, which makes the whole domain an IPv4 address (or
// no host at all when it doesn't read as one): "127.1", "foo.0x10", "1.2.3.08".
bool ends_in_a_number(std::string_view domain);

// The IPv4 address in any of its forms (decimal, octal "0177", hex "0x7f", 1 to 4 parts), written
// as four decimal bytes; nothing when a part is no number or the value is out of range.
std::optional<std::string> serialized_ipv4(std::string_view text);

// The IPv6 address (the text between the brackets) written in its compressed form, without
// brackets; nothing when it is no address.
std::optional<std::string> serialized_ipv6(std::string_view text);

}  // namespace veyla::url_internal
