#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyla {

namespace url_internal {
class Parser;
}

// An absolute URL as browsers read and write it, by the WHATWG URL Standard's parser and
// serializer: lower-case scheme; for the special schemes (http, https, ws, wss, ftp, file) a host
// mapped to lower-case ASCII (IDNA) or an IP address in its canonical form, the root path "/" at
// least, "." and ".." segments resolved and the scheme's default port dropped. Escapes are kept as
// written ("%7a" stays), a "%" that starts no escape ("?q=100%") too; what a part may not hold
// as it is gets escaped. Values are immutable but for appending query pairs.
class Url {
 public:
  using QueryPairs = std::vector<std::pair<std::string, std::string>>;

  // Surrounding C0 controls and spaces, and every tab and line break, are ignored. Relative
  // references fail.
  static std::optional<Url> parse(std::string_view text);

  const std::string& scheme() const { return scheme_; }
  // As written out: "example.com", "xn--fa-hia.de", "127.0.0.1", "[::1]"; empty for "file:///x".
  const std::optional<std::string>& host() const { return host_; }
  // The explicit port; never the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, or else the scheme's default (none for schemes without one).
  std::optional<std::uint16_t> port_or_default() const;
  // As written out: "/a/b" for most, "blank" for "about:blank" (an opaque path).
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }  // without the "?"
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The query as application/x-www-form-urlencoded pairs, in order ("+" is a space).
  QueryPairs query_pairs() const;

  // Resolves a reference against this URL as a base.
  std::optional<Url> join(std::string_view reference) const;

  // Appends name=value, form-encoded, to the query.
  void append_query_pair(std::string_view name, std::string_view value);

  std::string serialize() const;
  bool operator==(const Url& other) const = default;

 private:
  friend class url_internal::Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

std::optional<std::uint16_t> default_port(std::string_view scheme);

// application/x-www-form-urlencoded helpers.
std::string form_encode(std::string_view text);
std::string form_decode(std::string_view text);

}  // namespace veyla
