#include "common/url.hpp"

#include <algorithm>

#include "common/unicode.hpp"
#include "common/url/parser.hpp"
#include "common/url/percent_encoding.hpp"

namespace veyla {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> Url::parse(std::string_view text) {
  return url_internal::Parser::parse(text, nullptr);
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
  return url_internal::Parser::parse(reference, this);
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
    if (!username_.empty() || !password_.empty()) {
      text += username_;
      if (!password_.empty()) text += ':' + password_;
      text += '@';
    }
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
  std::string out;
  for (const char c : text) {
    if (c == ' ') {
      out += '+';
    } else {
      url_internal::append_percent_encoded(out, std::string_view(&c, 1),
                                           url_internal::EncodeSet::form);
    }
  }
  return out;
}

std::string form_decode(std::string_view text) {
  std::string spaced(text);
  std::ranges::replace(spaced, '+', ' ');
  return to_valid_utf8(url_internal::percent_decode(spaced));
}

}  // namespace veyla
