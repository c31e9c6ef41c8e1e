/*
 * A state machine that parses a URL, either absolute or relative to an optional base, one byte at
 * a time after the input is cleaned. run feeds each byte and then kEnd to step, which dispatches
 * on state_. Each state either consumes its byte or moves pos_ back so the next state reads the
 * same byte, and scheme can restart the whole input from -1. The parser holds the state shared
 * between steps: buffer_ collects the text of the current part, url_ receives the finished parts,
 * special_ follows the scheme, and the at-sign, password and bracket flags steer the authority and
 * host states.
 */
#include "common/url/parser.hpp"

#include <utility>

#include "common/ascii.hpp"
#include "common/unicode.hpp"
#include "common/url/host.hpp"
#include "common/url/percent_encoding.hpp"

namespace veyla::url_internal {

namespace {

// step receives kEnd once the input is used up. A state that moves pos_ back at the end makes the
// next state see kEnd as well.
constexpr int kEnd = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_special_scheme(std::string_view scheme) {
  // A scheme is special if it is file or has a default port.
  return scheme == "file" || default_port(scheme).has_value();
}

// "c:" or "c|"; normalised, only "c:".
bool is_drive_letter(std::string_view text, bool normalised) {
  return text.size() == 2 && is_alpha(text[0]) &&
         (text[1] == ':' || (!normalised && text[1] == '|'));
}

bool starts_with_drive_letter(std::string_view text) {
  // The drive letter must end the text or be followed by a slash, backslash, '?' or '#', so "c:/x"
  // counts and "c:x" does not.
  return text.size() >= 2 && is_drive_letter(text.substr(0, 2), false) &&
         (text.size() == 2 || std::string_view("/\\?#").find(text[2]) != std::string_view::npos);
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || equal_ignoring_ascii_case(segment, "%2e");
}

// Escaped dots count in either case, so "%2E" and ".%2e" are dots too.
bool is_double_dot(std::string_view segment) {
  return segment == ".." || equal_ignoring_ascii_case(segment, ".%2e") ||
         equal_ignoring_ascii_case(segment, "%2e.") || equal_ignoring_ascii_case(segment, "%2e%2e");
}

// What browsers do first: drop surrounding C0 controls and spaces and every tab and line break.
// Invalid UTF-8 reads as U+FFFD, as a decoder would give it.
std::string cleaned_input(std::string_view text) {
  // Every byte up to 0x20 counts, so spaces and all C0 controls are trimmed, but only at the two
  // ends.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string cleaned = to_valid_utf8(text);
  std::erase_if(cleaned, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return cleaned;
}

// A path's first segment: "C:" of "/C:/a".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return path;
  // When the path has no second '/', find returns npos and substr takes the rest as the segment.
  return path.substr(1, path.find('/', 1) - 1);
}

// An opaque path is one whose URL has no host and whose path does not begin with '/', as in
// "about:blank".
bool has_opaque_path(const Url& url) { return !url.host() && !url.path().starts_with('/'); }

}  // namespace

std::optional<Url> Parser::parse(std::string_view input, const Url* base) {
  // The base, if any, is read through base_ while run executes.
  return Parser(cleaned_input(input), base).run();
}

Parser::Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

std::optional<Url> Parser::run() {
  const auto size = static_cast<std::ptrdiff_t>(input_.size());
  // The increment after each step moves to the next byte, and a step may change pos_ first to skip
  // bytes or reread them.
  for (;; ++pos_) {
    const int c = pos_ < size ? static_cast<unsigned char>(input_[pos_]) : kEnd;
    if (step(c) == Step::failed) return std::nullopt;
    // The step that saw kEnd ends the loop, unless it moved pos_ back; then the next state
    // receives kEnd too.
    if (pos_ >= size) break;
  }
  return std::move(url_);
}

Parser::Step Parser::step(int c) {
  switch (state_) {
    case State::scheme_start:
      return scheme_start(c);
    case State::scheme:
      return scheme(c);
    case State::no_scheme:
      return no_scheme(c);
    case State::special_relative_or_authority:
      return special_relative_or_authority(c);
    case State::path_or_authority:
      return path_or_authority(c);
    case State::relative:
      return relative(c);
    case State::relative_slash:
      return relative_slash(c);
    case State::special_authority_slashes:
      return special_authority_slashes(c);
    case State::special_authority_ignore_slashes:
      return special_authority_ignore_slashes(c);
    case State::authority:
      return authority(c);
    case State::host:
      return host(c);
    case State::port:
      return port(c);
    case State::file:
      return file(c);
    case State::file_slash:
      return file_slash(c);
    case State::file_host:
      return file_host(c);
    case State::path_start:
      return path_start(c);
    case State::path:
      return path(c);
    case State::opaque_path:
      return opaque_path(c);
    case State::query:
      return query(c);
    case State::fragment:
      return fragment(c);
  }
  // Only a state_ value outside the listed states reaches here.
  return Step::failed;
}

void Parser::set_scheme(std::string scheme) {
  url_.scheme_ = std::move(scheme);
  // special_ has to follow every scheme change, because many states branch on it.
  special_ = is_special_scheme(url_.scheme_);
}

std::string_view Parser::remaining() const {
  const auto next = static_cast<std::size_t>(pos_ + 1);
  // The bytes after the current one; this is empty at or past the end.
  return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
}

bool Parser::rest_starts_with_drive_letter() const {
  // Unlike remaining(), this includes the current byte.
  return starts_with_drive_letter(std::string_view(input_).substr(static_cast<std::size_t>(pos_)));
}

void Parser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

// Drops the last segment, but never a file URL's lone drive letter.
void Parser::shorten_path() {
  std::string& path = url_.path_;
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) return;
  // For a file URL, "/C:" stays as it is, "/C:/a" becomes "/C:" and "/a" becomes empty.
  if (url_.scheme_ == "file" && last == 0 && is_drive_letter(first_segment(path), true)) return;
  path.erase(last);
}

void Parser::start_query() {
  url_.query_ = "";
  state_ = State::query;
}

void Parser::start_fragment() {
  url_.fragment_ = "";
  state_ = State::fragment;
}

Parser::Step Parser::scheme_start(int c) {
  if (is_alpha(c)) {
    buffer_ += ascii_lower(static_cast<char>(c));
    state_ = State::scheme;
  } else {
    state_ = State::no_scheme;
    // The byte is read again as the start of a relative reference.
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::scheme(int c) {
  if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
    buffer_ += ascii_lower(static_cast<char>(c));
    return Step::next;
  }
  if (c != ':') {  // no scheme after all: read again from the start
    buffer_.clear();
    state_ = State::no_scheme;
    // run's increment brings pos_ to 0, so "a/b" is read again whole as a relative reference.
    pos_ = -1;
    return Step::next;
  }
  set_scheme(std::exchange(buffer_, {}));
  if (url_.scheme_ == "file") {
    state_ = State::file;
  } else if (special_ && base_ && base_->scheme_ == url_.scheme_) {
    state_ = State::special_relative_or_authority;
  } else if (special_) {
    state_ = State::special_authority_slashes;
  } else if (remaining().starts_with('/')) {
    state_ = State::path_or_authority;
    ++pos_;
  } else {
    state_ = State::opaque_path;
  }
  return Step::next;
}

Parser::Step Parser::no_scheme(int c) {
  // Without a base nothing resolves. A base with an opaque path accepts only a fragment-only
  // reference such as "#f".
  if (!base_ || (has_opaque_path(*base_) && c != '#')) return Step::failed;
  if (has_opaque_path(*base_)) {
    set_scheme(base_->scheme_);
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    start_fragment();
    return Step::next;
  }
  // The first byte is read again in the file or relative state.
  state_ = base_->scheme_ == "file" ? State::file : State::relative;
  --pos_;
  return Step::next;
}

Parser::Step Parser::special_relative_or_authority(int c) {
  if (c == '/' && remaining().starts_with('/')) {
    state_ = State::special_authority_ignore_slashes;
    ++pos_;
  } else {
    state_ = State::relative;
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::path_or_authority(int c) {
  if (c == '/') {
    state_ = State::authority;
  } else {
    state_ = State::path;
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::relative(int c) {
  set_scheme(base_->scheme_);
  // For special schemes a backslash acts as a slash.
  if (c == '/' || (special_ && c == '\\')) {
    state_ = State::relative_slash;
    return Step::next;
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  // At kEnd the result is the base without its fragment. '?' replaces the query, while '#' keeps
  // it.
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEnd) {
    url_.query_.reset();
    // Any other byte starts a path relative to the base's directory: base path "/a/b?q" and
    // reference "c" give "/a/c" with no query.
    shorten_path();
    state_ = State::path;
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::relative_slash(int c) {
  if (special_ && (c == '/' || c == '\\')) {
    state_ = State::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = State::authority;
  } else {
    // When no second slash follows, a path-absolute reference like "/x" keeps the base's authority
    // and starts a new path.
    copy_authority_from_base();
    state_ = State::path;
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::special_authority_slashes(int c) {
  state_ = State::special_authority_ignore_slashes;
  if (c == '/' && remaining().starts_with('/')) {
    ++pos_;
  } else {
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::special_authority_ignore_slashes(int c) {
  if (c != '/' && c != '\\') {
    state_ = State::authority;
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::authority(int c) {
  if (c == '@') {
    // Only the last "@" ends the user information; earlier ones belong to it.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // password_token_seen_ persists across '@'s, so the first ':' anywhere in the user information
    // starts the password. Each byte is encoded on its own.
    for (const char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                             std::string_view(&b, 1), EncodeSet::userinfo);
    }
    buffer_.clear();
  } else if (c == kEnd || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return Step::failed;  // "user@" and no host
    // buffer_ holds the bytes after the last '@', so moving back by its size plus one lands on
    // that '@'. For "//u@h/", host() then rereads "h" and the '/'.
    pos_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::host;
  } else {
    buffer_ += static_cast<char>(c);
  }
  return Step::next;
}

Parser::Step Parser::parse_host_buffer(State next) {
  auto parsed = parse_host(buffer_, !special_);
  if (!parsed) return Step::failed;
  url_.host_ = std::move(parsed);
  buffer_.clear();
  state_ = next;
  return Step::next;
}

Parser::Step Parser::host(int c) {
  // Colons inside brackets belong to an IPv6 address, not to a port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return Step::failed;
    return parse_host_buffer(State::port);
  }
  if (c == kEnd || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    // The delimiter is left for path_start to read.
    --pos_;
    if (special_ && buffer_.empty()) return Step::failed;
    return parse_host_buffer(State::path_start);
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_ += static_cast<char>(c);
  return Step::next;
}

Parser::Step Parser::port(int c) {
  if (is_digit(c)) {
    buffer_ += static_cast<char>(c);
    return Step::next;
  }
  if (c != kEnd && c != '/' && c != '?' && c != '#' && !(special_ && c == '\\')) {
    return Step::failed;
  }
  if (!buffer_.empty()) {
    std::uint32_t number = 0;
    for (const char digit : buffer_) {
      // The value is checked after each digit, so it never exceeds 655359, and a long run of
      // digits fails early.
      number = number * 10 + static_cast<std::uint32_t>(digit - '0');
      if (number > 65535) return Step::failed;
    }
    const auto port = static_cast<std::uint16_t>(number);
    if (port == default_port(url_.scheme_)) {
      url_.port_.reset();
    } else {
      url_.port_ = port;
    }
    buffer_.clear();
  }
  state_ = State::path_start;
  --pos_;
  return Step::next;
}

Parser::Step Parser::file(int c) {
  set_scheme("file");
  // The host starts empty and is replaced below from a file base or later by file_host.
  url_.host_ = "";
  if (c == '/' || c == '\\') {
    state_ = State::file_slash;
    return Step::next;
  }
  if (!base_ || base_->scheme_ != "file") {
    state_ = State::path;
    --pos_;
    return Step::next;
  }
  url_.host_ = base_->host_;
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEnd) {
    url_.query_.reset();
    if (rest_starts_with_drive_letter()) {
      url_.path_.clear();
    } else {
      shorten_path();
    }
    state_ = State::path;
    --pos_;
  }
  return Step::next;
}

Parser::Step Parser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::file_host;
    return Step::next;
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    const std::string_view base_drive = first_segment(base_->path_);
    if (!rest_starts_with_drive_letter() && is_drive_letter(base_drive, true)) {
      url_.path_ += '/';
      url_.path_ += base_drive;
    }
  }
  state_ = State::path;
  --pos_;
  return Step::next;
}

Parser::Step Parser::file_host(int c) {
  if (c != kEnd && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_ += static_cast<char>(c);
    return Step::next;
  }
  --pos_;
  if (is_drive_letter(buffer_, false)) {  // "file://c:/": the drive letter starts the path
    // buffer_ is not cleared; it becomes the first path segment, where "c|" is normalised to "c:".
    state_ = State::path;
    return Step::next;
  }
  if (buffer_.empty()) {
    url_.host_ = "";
    state_ = State::path_start;
    return Step::next;
  }
  if (parse_host_buffer(State::path_start) == Step::failed) return Step::failed;
  // localhost is written as the empty host.
  if (url_.host_ == "localhost") url_.host_ = "";
  return Step::next;
}

Parser::Step Parser::path_start(int c) {
  if (special_) {
    state_ = State::path;
    // For special URLs the leading slash or backslash is consumed as the segment separator, and
    // any other byte is read again in path.
    if (c != '/' && c != '\\') --pos_;
  } else if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEnd) {
    state_ = State::path;
    if (c != '/') --pos_;
  }
  return Step::next;
}

Parser::Step Parser::path(int c) {
  const bool slash = c == '/' || (special_ && c == '\\');
  // Segment bytes are escaped one at a time into buffer_, and the segment is judged only when a
  // delimiter ends it.
  if (!slash && c != kEnd && c != '?' && c != '#') {
    append_percent_encoded(buffer_,
                           std::string_view(input_).substr(static_cast<std::size_t>(pos_), 1),
                           EncodeSet::path);
    return Step::next;
  }
  // "/a/b/.." gives "/a/" and "/a/b/../c" gives "/a/c". Without a following slash a '/' is added,
  // so the path ends in one.
  if (is_double_dot(buffer_)) {
    shorten_path();
    if (!slash) url_.path_ += '/';
  } else if (is_single_dot(buffer_)) {
    if (!slash) url_.path_ += '/';
  } else {
    // Only the first segment of a file path can be a drive letter, and "c|" is written as "c:".
    if (url_.scheme_ == "file" && url_.path_.empty() && is_drive_letter(buffer_, false)) {
      buffer_[1] = ':';
    }
    url_.path_ += '/';
    url_.path_ += buffer_;
  }
  buffer_.clear();
  // A slash needs nothing more here, because the next segment adds its own '/'.
  if (c == '?') start_query();
  if (c == '#') start_fragment();
  return Step::next;
}

Parser::Step Parser::opaque_path(int c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c == ' ' && (remaining().starts_with('?') || remaining().starts_with('#'))) {
    url_.path_ += "%20";  // a space before the query would be lost as trailing space
  } else if (c != kEnd) {
    append_percent_encoded(url_.path_,
                           std::string_view(input_).substr(static_cast<std::size_t>(pos_), 1),
                           EncodeSet::c0_control);
  }
  return Step::next;
}

Parser::Step Parser::query(int c) {
  // Query bytes are collected raw and escaped all at once at the query's end, with the
  // special-query set for special schemes.
  if (c != kEnd && c != '#') {
    buffer_ += static_cast<char>(c);
    return Step::next;
  }
  append_percent_encoded(*url_.query_, buffer_,
                         special_ ? EncodeSet::special_query : EncodeSet::query);
  buffer_.clear();
  if (c == '#') start_fragment();
  return Step::next;
}

Parser::Step Parser::fragment(int c) {
  if (c != kEnd) {
    // Fragment bytes are escaped as they arrive, and the fragment runs to the end of the input.
    append_percent_encoded(*url_.fragment_,
                           std::string_view(input_).substr(static_cast<std::size_t>(pos_), 1),
                           EncodeSet::fragment);
  }
  return Step::next;
}

}  // namespace veyla::url_internal
