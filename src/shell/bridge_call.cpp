/*
 * Turns a page's message into a BridgeCall and writes answers back. parse_bridge_call reads the
 * text with the depth-bounded parser. When that parser refuses the text, a SAX pass recovers
 * whatever top-level id and name come before the fault, so the error can still carry the id.
 * Readable texts must be objects with an unsigned id and a string name.
 */
#include "shell/bridge_call.hpp"

#include <utility>

#include "common/json_bounded.hpp"

namespace veyla::shell {

namespace {

using nlohmann::json;

struct CallHeader {
  std::optional<std::uint64_t> id;
  std::optional<std::string> name;
};

// Reads the top level's "id" and "name" as far as the text reads, whatever lies beside or after
// them. A later member of the same key replaces an earlier one, as in a parsed object.
class HeaderReader final : public json::json_sax_t {
 public:
  CallHeader header;

  // Any value that is not an unsigned number clears a top-level id, and any that is not a string
  // clears name, so a later wrong-typed member undoes an earlier good one.
  bool null() override { return member({}, {}); }
  bool boolean(bool) override { return member({}, {}); }
  bool number_integer(json::number_integer_t) override { return member({}, {}); }
  bool number_unsigned(json::number_unsigned_t number) override { return member(number, {}); }
  bool number_float(json::number_float_t, const json::string_t&) override { return member({}, {}); }
  bool string(json::string_t& text) override {
    return depth_ == 1 ? member({}, std::move(text)) : true;
  }
  bool binary(json::binary_t&) override { return member({}, {}); }
  bool start_object(std::size_t) override { return enter(); }
  bool key(json::string_t& key) override {
    // Keys are recorded only at the top level, so an "id" inside args never counts.
    if (depth_ == 1) key_ = key;
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool member(std::optional<std::uint64_t> number, std::optional<std::string> text) {
    if (depth_ != 1) return true;
    if (key_ == "id") header.id = number;
    if (key_ == "name") header.name = std::move(text);
    return true;
  }
  bool enter() {
    // An object or array opening as a member's value is the wrong type for id or name, so it
    // clears them before the depth rises.
    member({}, {});
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::string key_;
};

CallHeader read_header(std::string_view text) {
  HeaderReader reader;
  // The parse result is ignored: a refused text still leaves the header as read up to the fault.
  json::sax_parse(text, &reader);
  return std::move(reader.header);
}

// Why a text the bounded reader refused cannot be read.
std::string unreadable(std::string_view text, const std::optional<std::string>& name) {
  const std::string call = name ? "the call of " + *name : "the call";
  // When the unbounded accept takes the text, the refusal is put down to depth; otherwise the text
  // is called invalid JSON.
  if (json::accept(text)) {
    return "cannot read " + call + ": it nests deeper than " + std::to_string(kMaxJsonDepth) +
           " levels";
  }
  return "cannot read " + call +
         ": it is not valid JSON (its texts must be valid Unicode, without lone surrogates)";
}

}  // namespace

std::expected<BridgeCall, BridgeCallError> parse_bridge_call(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (parsed.is_discarded()) {
    auto header = read_header(text);
    return std::unexpected(BridgeCallError{header.id, unreadable(text, header.name)});
  }
  if (!parsed.is_object()) {
    return std::unexpected(BridgeCallError{{}, "the call is not a JSON object"});
  }
  auto id = parsed.find("id");
  // A negative, fractional or string id, or one too large for 64 bits, is not number_unsigned, so
  // each reads as no id.
  if (id == parsed.end() || !id->is_number_unsigned()) {
    return std::unexpected(BridgeCallError{{}, "the call has no id"});
  }
  BridgeCall call{.id = id->get<std::uint64_t>()};
  auto name = parsed.find("name");
  if (name == parsed.end() || !name->is_string()) {
    return std::unexpected(BridgeCallError{call.id, "the call names no command"});
  }
  call.name = name->get<std::string>();
  auto args = parsed.find("args");
  // A present args is moved out as given, even null; only a missing one becomes an empty object.
  call.args = args == parsed.end() ? json::object() : std::move(*args);
  return call;
}

std::string bridge_answer(std::uint64_t id, const Responder::Answer& answer) {
  json message{{"id", id}, {"ok", answer.has_value()}};
  if (answer) {
    message["value"] = *answer;
  } else {
    message["error"] = answer.error();
  }
  // A text that is not valid UTF-8 must not keep the page waiting forever.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace veyla::shell
