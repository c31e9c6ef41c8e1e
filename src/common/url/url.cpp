#include "common/url.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "common/ascii.hpp"
#include "common/unicode.hpp"

namespace veyla {

namespace {

// Strict RFC 3986 parsing that leaves percent-escapes encoded (GLib only upper-cases their hex
// digits and decodes escaped unreserved characters).
constexpr GUriFlags kFlags = G_URI_FLAGS_ENCODED;

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme); }

std::optional<std::string> optional_text(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// What browsers do before parsing: drop surrounding C0 controls and spaces and every tab and line
// break, and in special URLs read a backslash before the query as a slash. The latter keeps
// "https://evil.example\@good.example/" from passing for a URL on good.example. A NUL is refused:
// GLib would stop reading there.
std::optional<std::string> clean_input(std::string_view text, std::string_view base_scheme) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) return std::nullopt;

  std::string cleaned(text);
  std::erase_if(cleaned, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  const char* own_scheme = g_uri_peek_scheme(cleaned.c_str());
  if (is_special(own_scheme ? std::string_view(own_scheme) : base_scheme)) {
    const std::size_t end = std::min(cleaned.find_first_of("?#"), cleaned.size());
    std::replace(cleaned.begin(), cleaned.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
  }
  return cleaned;
}

bool is_ipv6(const std::string& host) {
  return host.find(':') != std::string::npos && g_hostname_is_ip_address(host.c_str());
}

// GLib decodes escapes in the host, so "h%2fx" arrives as "h/x"; browsers refuse such a host.
// They take no IPv6 zone id either, which GLib hands out after a "%".
bool is_valid_special_host(const std::string& host) {
  if (is_ipv6(host)) return host.find('%') == std::string::npos;
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|\x7F";
  return std::ranges::none_of(host, [&](char c) {
    return static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != kForbidden.npos;
  });
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> Url::parse(std::string_view text) {
  const std::optional<std::string> cleaned = clean_input(text, "");
  if (!cleaned) return std::nullopt;
  const GUriPtr uri(g_uri_parse(cleaned->c_str(), kFlags, nullptr));
  if (!uri) return std::nullopt;  // relative, or not a URL at all

  Url url;
  url.scheme_ = g_uri_get_scheme(uri.get());  // GLib lower-cases it
  url.userinfo_ = optional_text(g_uri_get_userinfo(uri.get()));
  url.host_ = optional_text(g_uri_get_host(uri.get()));
  url.path_ = g_uri_get_path(uri.get());
  url.query_ = optional_text(g_uri_get_query(uri.get()));
  url.fragment_ = optional_text(g_uri_get_fragment(uri.get()));
  if (const int port = g_uri_get_port(uri.get()); port >= 0) {
    url.port_ = static_cast<std::uint16_t>(port);  // GLib refuses ports above 65535
  }

  if (is_special(url.scheme_)) {
    if (url.scheme_ != "file" && (!url.host_ || url.host_->empty())) return std::nullopt;
    if (url.host_ && !is_valid_special_host(*url.host_)) return std::nullopt;
    if (url.host_) *url.host_ = ascii_lower(*url.host_);
    if (url.port_ == default_port(url.scheme_)) url.port_.reset();
    if (url.path_.empty()) url.path_ = "/";
  }
  if (url.host_ && is_ipv6(*url.host_)) {
    url.host_ = "[" + *url.host_ + "]";  // GLib hands IPv6 addresses out without brackets
  }
  return url;
}

std::optional<std::uint16_t> Url::port_or_default() const {
  return port_ ? port_ : default_port(scheme_);
}

Url::QueryPairs Url::query_pairs() const {
  QueryPairs pairs;
  if (!query_) return pairs;
  std::string_view rest = *query_;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    pairs.emplace_back(form_decode(name), form_decode(value));
  }
  return pairs;
}

std::optional<Url> Url::join(std::string_view reference) const {
  const std::optional<std::string> cleaned = clean_input(reference, scheme_);
  if (!cleaned) return std::nullopt;
  const GCharPtr resolved(
      g_uri_resolve_relative(serialize().c_str(), cleaned->c_str(), kFlags, nullptr));
  if (!resolved) return std::nullopt;
  return parse(resolved.get());
}

void Url::append_query_pair(std::string_view name, std::string_view value) {
  std::string pair = form_encode(name) + '=' + form_encode(value);
  if (query_ && !query_->empty()) {
    *query_ += '&' + pair;
  } else {
    query_ = std::move(pair);
  }
}

std::string Url::serialize() const {
  std::string text = scheme_ + ':';
  if (host_) {
    text += "//";
    if (userinfo_) text += *userinfo_ + '@';
    text += *host_;
    if (port_) text += ':' + std::to_string(*port_);
  }
  text += path_;
  if (query_) text += '?' + *query_;
  if (fragment_) text += '#' + *fragment_;
  return text;
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    }
  }
  return out;
}

std::string form_decode(std::string_view text) {
  const auto hex_value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];  // a stray "%" stays as it is
    }
  }
  return to_valid_utf8(bytes);
}

}  // namespace veyla
