#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyla {

// An absolute URL, normalised as browsers do: lower-case scheme; for the special schemes (http,
// https, ws, wss, ftp, file) a lower-case host, the root path "/" when the path is empty, and the
// scheme's default port dropped. A "%" that starts no escape ("?q=100%") is kept as written.
class Url {
 public:
  using QueryPairs = std::vector<std::pair<std::string, std::string>>;

  // Surrounding ASCII white space and control characters are ignored. Relative references fail.
  static std::optional<Url> parse(std::string_view text);

  const std::string& scheme() const { return scheme_; }
  const std::optional<std::string>& host() const { return host_; }
  // The explicit port; never the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, or else the scheme's default (none for schemes without one).
  std::optional<std::uint16_t> port_or_default() const;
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
  struct Read;  // the parts as the parser read them
  static std::optional<Url> normalised(Read read);

  std::string scheme_;
  std::optional<std::string> userinfo_;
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
