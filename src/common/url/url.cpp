#include "common/url.hpp"

#include <glib.h>

#include <algorithm>

#include "common/ascii.hpp"
#include "common/unicode.hpp"

namespace veyla {

namespace {

bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme); }

// Strict RFC 3986 parsing that leaves percent-escapes encoded (GLib only decodes escaped
// unreserved characters). The host of a special scheme is decoded, as browsers decode it; the
// host of another scheme keeps its escapes, as the rest of the URL does.
GUriFlags flags_for(std::string_view scheme) {
  return is_special(scheme) ? G_URI_FLAGS_ENCODED
                            : GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_hex(char c) { return hex_value(c) >= 0; }

bool starts_with_escape(std::string_view text) {
  return text.size() >= 3 && text[0] == '%' && is_hex(text[1]) && is_hex(text[2]);
}

// GLib refuses a "%" that starts no escape ("?q=100%"), which browsers keep as written. GLib reads
// the stand-in "%25" in its place, and each "%25" of the text itself as "%2525", so that after
// parsing the stand-ins can be told apart and turned back.
std::string hide_stray_percent_signs(std::string_view text) {
  std::string hidden;
  hidden.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.front() != '%') {
      hidden += rest.front();
    } else if (!starts_with_escape(rest)) {
      hidden += "%25";
    } else {
      hidden += rest.substr(0, 3);
      if (rest.starts_with("%25")) hidden += "25";
      i += 2;
    }
  }
  return hidden;
}

std::string restore_stray_percent_signs(std::string_view text) {
  std::string restored;
  restored.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (!rest.starts_with("%25")) {
      restored += rest.front();
    } else if (rest.starts_with("%2525")) {
      restored += "%25";  // the text's own
      i += 4;
    } else {
      // GLib may have decoded hex digits right after a stand-in ("%%34%31"); a bare "%" there
      // would read as an escape, so that sign stays escaped.
      const bool before_hex_digits = rest.size() >= 5 && is_hex(rest[3]) && is_hex(rest[4]);
      restored += before_hex_digits ? "%25" : "%";
      i += 2;
    }
  }
  return restored;
}

std::optional<std::string> restored_text(const char* text) {
  return text ? std::optional<std::string>(restore_stray_percent_signs(text)) : std::nullopt;
}

struct CleanInput {
  std::string text;
  std::string scheme;  // its own, or else the base's
};

// What browsers do before parsing: drop surrounding C0 controls and spaces and every tab and line
// break, and in special URLs read a backslash before the query as a slash. The latter keeps
// "https://evil.example\@good.example/" from passing for a URL on good.example. A NUL is refused:
// GLib would stop reading there.
std::optional<CleanInput> clean_input(std::string_view text, std::string_view base_scheme) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) return std::nullopt;

  CleanInput input{.text = std::string(text)};
  std::erase_if(input.text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  const char* own_scheme = g_uri_peek_scheme(input.text.c_str());
  input.scheme = own_scheme ? own_scheme : base_scheme;
  if (is_special(input.scheme)) {
    const std::size_t end = std::min(input.text.find_first_of("?#"), input.text.size());
    std::replace(input.text.begin(), input.text.begin() + static_cast<std::ptrdiff_t>(end), '\\',
                 '/');
  }
  return input;
}

// GLib hands an IPv6 address out without its brackets; no other host holds a ":".
bool is_ipv6_literal(const std::string& host) { return host.find(':') != std::string::npos; }

// GLib decodes escapes in the host, so "h%2fx" arrives as "h/x"; browsers refuse such a host.
bool is_valid_special_host(const std::string& host) {
  if (is_ipv6_literal(host)) return g_hostname_is_ip_address(host.c_str());
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|\x7F";
  return std::ranges::none_of(host, [&](char c) {
    return static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != kForbidden.npos;
  });
}

}  // namespace

// The parts as GLib read them, stand-ins turned back; the Url normalises them.
struct Url::Read {
  explicit Read(GUri* uri)
      : scheme(g_uri_get_scheme(uri)),  // GLib lower-cases it
        userinfo(restored_text(g_uri_get_userinfo(uri))),
        host(restored_text(g_uri_get_host(uri))),
        port(g_uri_get_port(uri)),  // GLib refuses ports above 65535
        path(restore_stray_percent_signs(g_uri_get_path(uri))),
        query(restored_text(g_uri_get_query(uri))),
        fragment(restored_text(g_uri_get_fragment(uri))) {}

  std::string scheme;
  std::optional<std::string> userinfo;
  std::optional<std::string> host;
  int port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> Url::parse(std::string_view text) {
  const std::optional<CleanInput> input = clean_input(text, "");
  if (!input) return std::nullopt;
  g_autoptr(GUri) uri =
      g_uri_parse(hide_stray_percent_signs(input->text).c_str(), flags_for(input->scheme), nullptr);
  if (!uri) return std::nullopt;  // relative, or not a URL at all
  return normalised(Read(uri));
}

std::optional<Url> Url::normalised(Read read) {
  Url url;
  url.scheme_ = std::move(read.scheme);
  url.userinfo_ = std::move(read.userinfo);
  url.host_ = std::move(read.host);
  url.path_ = std::move(read.path);
  url.query_ = std::move(read.query);
  url.fragment_ = std::move(read.fragment);
  if (read.port >= 0) url.port_ = static_cast<std::uint16_t>(read.port);
  const bool ipv6 = url.host_ && is_ipv6_literal(*url.host_);
  // Browsers take no zone id, which GLib hands out after a "%".
  if (ipv6 && url.host_->find('%') != std::string::npos) return std::nullopt;

  if (is_special(url.scheme_)) {
    if (url.scheme_ != "file" && (!url.host_ || url.host_->empty())) return std::nullopt;
    if (url.host_ && !is_valid_special_host(*url.host_)) return std::nullopt;
    if (url.host_) *url.host_ = ascii_lower(*url.host_);
    if (url.port_ == default_port(url.scheme_)) url.port_.reset();
    if (url.path_.empty()) url.path_ = "/";
  }
  if (ipv6) url.host_ = "[" + *url.host_ + "]";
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
  const std::optional<CleanInput> input = clean_input(reference, scheme_);
  if (!input) return std::nullopt;
  const GUriFlags flags = flags_for(input->scheme);
  g_autoptr(GUri) base = g_uri_parse(hide_stray_percent_signs(serialize()).c_str(), flags, nullptr);
  if (!base) return std::nullopt;
  g_autoptr(GUri) joined =
      g_uri_parse_relative(base, hide_stray_percent_signs(input->text).c_str(), flags, nullptr);
  if (!joined) return std::nullopt;
  return normalised(Read(joined));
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
  } else if (path_.starts_with("//")) {
    text += "/.";  // as browsers write it: "//" would start a host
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
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (starts_with_escape(text.substr(i))) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];  // a stray "%" stays as it is
    }
  }
  return to_valid_utf8(bytes);
}

}  // namespace veyla
