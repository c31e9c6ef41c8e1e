/*
 * Turns the host text of a URL into its written form. Bracketed text goes to the IPv6 reader, and
 * opaque hosts are checked and escaped as written. Special hosts are percent-decoded, mapped by
 * IDNA and checked again for forbidden bytes. When their last label is a number they are rewritten
 * as IPv4.
 */
#include "common/url/host.hpp"

#include <algorithm>

#include "common/unicode.hpp"
#include "common/url/idna.hpp"
#include "common/url/ip_address.hpp"
#include "common/url/percent_encoding.hpp"

namespace veyla::url_internal {

namespace {

bool is_forbidden_host_byte(char c) {
  // The explicit length keeps the leading NUL, which a view built from the plain literal would
  // stop at.
  static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // This check runs on the mapped domain, so a '%' that came from decoding "%25" is refused too.
  return is_forbidden_host_byte(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

std::optional<std::string> parse_opaque_host(std::string_view text) {
  if (std::ranges::any_of(text, is_forbidden_host_byte)) return std::nullopt;
  std::string host;
  append_percent_encoded(host, text, EncodeSet::c0_control);
  return host;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view text, bool opaque) {
  if (text.starts_with('[')) {
    if (!text.ends_with(']')) return std::nullopt;
    const auto address = serialized_ipv6(text.substr(1, text.size() - 2));
    if (!address) return std::nullopt;
    return '[' + *address + ']';
  }
  if (opaque) return parse_opaque_host(text);
  // Escapes are read first, so "%2e" is a dot and "%2f" a refused slash.
  const std::optional<std::string> domain = domain_to_ascii(to_valid_utf8(percent_decode(text)));
  if (!domain || domain->empty()) return std::nullopt;
  if (std::ranges::any_of(*domain, is_forbidden_domain_byte)) return std::nullopt;
  if (ends_in_a_number(*domain)) return serialized_ipv4(*domain);
  return domain;
}

}  // namespace veyla::url_internal
