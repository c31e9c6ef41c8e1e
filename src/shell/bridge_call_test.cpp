/*
 * Checks parse_bridge_call on well-formed calls and on each way a call can fail, with the id the
 * error recovers, and checks the shape of bridge_answer's output.
 */
#include "shell/bridge_call.hpp"

#include <gtest/gtest.h>

#include "common/json_bounded.hpp"

namespace veyla::shell {
namespace {

using nlohmann::json;

// `levels` arrays, one inside the other.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A call with arguments as the page's script writes them, the envelope being one level.
std::string call_with_args(const std::string& args) {
  // args comes last, so whatever fault it holds lies after the id and name the header reader falls
  // back on.
  return R"({"id":9,"name":"echo","args":)" + args + "}";
}

TEST(ParseBridgeCall, ReadsTheCallAsThePageScriptWritesIt) {
  struct Case {
    std::string text;
    std::uint64_t id;
    std::string name;
    json args;
  };
  // The deepest accepted args is kMaxJsonDepth - 1 arrays, which with the envelope make
  // kMaxJsonDepth levels; the escaped surrogate pair decodes to one character, unlike the lone
  // surrogates in the failing cases.
  const std::vector<Case> cases = {
      {R"({"id":1,"name":"echo","args":{"n":1,"s":"é"}})", 1, "echo", {{"n", 1}, {"s", "é"}}},
      {R"({"id":2,"name":"power_status"})", 2, "power_status", json::object()},
      {R"({"id":3,"name":"echo","args":[1,"two"]})", 3, "echo", json::array({1, "two"})},
      {R"({"id":4,"name":"echo","args":"\ud83d\ude00"})", 4, "echo", "😀"},
      {R"({"id":0,"name":"","args":null})", 0, "", nullptr},
      // A later member replaces an earlier one, as in any parsed object.
      {R"({"id":5,"name":"a","id":6,"name":"b"})", 6, "b", json::object()},
      {call_with_args(nested(kMaxJsonDepth - 1)), 9, "echo",
       json::parse(nested(kMaxJsonDepth - 1))},
  };
  for (const auto& c : cases) {
    auto call = parse_bridge_call(c.text);
    ASSERT_TRUE(call) << c.text << ": " << call.error().message;
    EXPECT_EQ(call->id, c.id) << c.text;
    EXPECT_EQ(call->name, c.name) << c.text;
    EXPECT_EQ(call->args, c.args) << c.text;
  }
}

// Whatever stops a call from being read, its id still names the promise to reject when the id
// comes before the fault, as the page's script writes it.
TEST(ParseBridgeCall, AnUnreadableCallIsAnErrorForItsIdWhenTheIdCanBeRead) {
  // The two messages unreadable() can give, spelled out in full so any change of wording shows up
  // here.
  const std::string not_json =
      "it is not valid JSON (its texts must be valid Unicode, without "
      "lone surrogates)";
  // The message names the limit itself; nested(kMaxJsonDepth) inside the envelope is one level too
  // many and fails the same way as 100000 levels.
  const std::string too_deep = "it nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  struct Case {
    std::string text;
    std::optional<std::uint64_t> id;
    std::string message;
  };
  // Traced through the header reader: in {"id":5,"id":{"x":1},...} the object value clears the
  // earlier id, so the error has none; the 7 in {"args":{"id":7},...} sits at depth 2 and is
  // ignored; an id after a faulty name is never reached. 18446744073709551616 is 2^64, one past
  // the uint64 range, so it is read as a float and counts as no id.
  const std::vector<Case> cases = {
      {call_with_args(R"({"s":"\ud800"})"), 9, "cannot read the call of echo: " + not_json},
      {call_with_args(R"(["\udc00x"])"), 9, "cannot read the call of echo: " + not_json},
      {R"({"id":3,"name":"\ud800","args":{}})", 3, "cannot read the call: " + not_json},
      {call_with_args(nested(kMaxJsonDepth)), 9, "cannot read the call of echo: " + too_deep},
      {call_with_args(nested(100000)), 9, "cannot read the call of echo: " + too_deep},
      {R"({"id":4,"name":"echo","args":{}} and more)", 4,
       "cannot read the call of echo: " + not_json},
      {R"({"id":5,"name":"echo","args":{)", 5, "cannot read the call of echo: " + not_json},
      {R"({"id":5,"id":{"x":1},"name":"echo","args":)" + nested(kMaxJsonDepth) + "}", std::nullopt,
       "cannot read the call of echo: " + too_deep},
      {R"({"name":"\ud800","id":6})", std::nullopt, "cannot read the call: " + not_json},
      {R"({"args":{"id":7},"name":"echo","x":)" + nested(kMaxJsonDepth) + "}", std::nullopt,
       "cannot read the call of echo: " + too_deep},
      {"", std::nullopt, "cannot read the call: " + not_json},
      {"\xff", std::nullopt, "cannot read the call: " + not_json},
      {"[1,2]", std::nullopt, "the call is not a JSON object"},
      {R"("text")", std::nullopt, "the call is not a JSON object"},
      {R"({"name":"echo"})", std::nullopt, "the call has no id"},
      {R"({"id":-1,"name":"echo"})", std::nullopt, "the call has no id"},
      {R"({"id":1.5,"name":"echo"})", std::nullopt, "the call has no id"},
      {R"({"id":"1","name":"echo"})", std::nullopt, "the call has no id"},
      {R"({"id":18446744073709551616,"name":"echo"})", std::nullopt, "the call has no id"},
      {R"({"id":8})", 8, "the call names no command"},
      {R"({"id":8,"name":["echo"]})", 8, "the call names no command"},
  };
  for (const auto& c : cases) {
    auto call = parse_bridge_call(c.text);
    ASSERT_FALSE(call) << c.text;
    EXPECT_EQ(call.error().id, c.id) << c.text;
    EXPECT_EQ(call.error().message, c.message) << c.text;
  }
}

// Answers are parsed back, so member order and spacing don't matter; a value goes under "value"
// with ok true, an error under "error" with ok false.
TEST(BridgeAnswer, CarriesTheIdAndTheValueOrTheError) {
  EXPECT_EQ(json::parse(bridge_answer(3, json{{"ok", true}})),
            (json{{"id", 3}, {"ok", true}, {"value", {{"ok", true}}}}));
  EXPECT_EQ(json::parse(bridge_answer(4, std::unexpected("no engine"))),
            (json{{"id", 4}, {"ok", false}, {"error", "no engine"}}));
  // Text that is not UTF-8 is written with replacement characters rather than not at all.
  EXPECT_EQ(json::parse(bridge_answer(5, std::unexpected("bad \xff byte")))["error"],
            "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace veyla::shell
