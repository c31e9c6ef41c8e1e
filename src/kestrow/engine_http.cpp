/*
 * Builds the exact HTTP/1.0 request text sent to the engine and turns the engine's raw reply bytes
 * into one JSON value. parse_engine_reply first converts the bytes with to_valid_utf8. It then
 * splits the head from the body at the first blank line and takes the status code from the head's
 * second white-space-separated piece. Last, it parses the trimmed body as one bounded JSON value.
 * A reply with a usable code but no JSON body becomes an error object, not nullopt.
 */
#include "kestrow/engine_http.hpp"

#include <cstdint>

#include "common/json_bounded.hpp"
#include "common/unicode.hpp"

namespace veyla::kestrow {

namespace {

using nlohmann::json;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The second piece of the head when split at runs of white space: the status code's text.
std::optional<std::string_view> status_piece(std::string_view head) {
  // Counts only non-empty pieces. For "HTTP/1.0 200 OK" the pieces are "HTTP/1.0", "200" and "OK",
  // so "200" is returned.
  int piece = 0;
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t start = pos;
    while (start < head.size()) {  // skip white space
      std::size_t next = start;
      // The call moves `next` past one code point, so white space is judged per code point and a
      // multi-byte space is skipped whole.
      if (!is_white_space(next_code_point(head, next))) break;
      start = next;
    }
    std::size_t end = start;
    while (end < head.size()) {  // take the piece
      std::size_t next = end;
      if (is_white_space(next_code_point(head, next))) break;
      end = next;
    }
    if (end > start && ++piece == 2) return head.substr(start, end - start);
    pos = end;
  }
  return std::nullopt;
}

// An unsigned 16-bit decimal number with at most one leading "+", and not 0.
std::optional<std::uint16_t> status_code(std::string_view text) {
  // Only one '+' is dropped, so "++200" fails at the second '+'.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after every digit, so a long run of digits stops before the 32-bit value can
    // overflow. "65536" fails; "0200" gives 200.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<json> parse_one_value(std::string_view text) {
  // The parser would skip a byte-order mark, which is not JSON.
  if (text.starts_with(kByteOrderMark)) return std::nullopt;
  json value = parse_bounded_json(text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::string engine_request_text(std::string_view method, std::string_view path,
                                std::string_view body, std::uint16_t port) {
  std::string request;
  request.append(method).append(" ").append(path).append(" HTTP/1.0\r\n");
  request.append("Host: 127.0.0.1:").append(std::to_string(port)).append("\r\n");
  request.append("Connection: close\r\n");
  request.append("X-Kestrow: 1\r\n");
  request.append("Content-Type: application/json\r\n");
  request.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
  request.append(body);
  return request;
}

std::optional<json> parse_engine_reply(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  const auto head_end = text.find(kHeadEnd);
  if (head_end == std::string::npos) return std::nullopt;
  const std::string_view head = std::string_view(text).substr(0, head_end);
  const std::string_view rest = std::string_view(text).substr(head_end + kHeadEnd.size());

  const auto piece = status_piece(head);
  if (!piece) return std::nullopt;
  const auto code = status_code(*piece);
  if (!code) return std::nullopt;

  // The body is trimmed first, so a trailing line feed does not stop the parse. A 500 reply with a
  // JSON body still returns that body.
  if (auto value = parse_one_value(trim_white_space(rest))) return value;
  return json{{"error", "engine replied " + std::to_string(*code) + " without JSON"}};
}

}  // namespace veyla::kestrow
