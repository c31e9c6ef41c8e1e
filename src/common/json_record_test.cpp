/*
 * Runs read_record over tables of settings texts for a two-boolean record and a one-string record.
 * Each case pairs a text with the values expected back in member order, or with a refusal, and
 * expect_reads traces each text so a failing case names its input.
 */
#include "common/json_record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace veyla {
namespace {

using nlohmann::json;
using Values = std::optional<std::vector<json>>;

// Two boolean members; the array form must list them in this order, enabled first.
constexpr std::array kEngineMembers = {
    RecordMember{"enabled", json::value_t::boolean},
    RecordMember{"autostart", json::value_t::boolean},
};
constexpr std::array kPowerMembers = {RecordMember{"mode", json::value_t::string}};

// Pairs an input text with the optional values read_record should return.
struct Case {
  std::string text;
  Values expected;
};

void expect_reads(std::span<const RecordMember> members, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_record(c.text, members), c.expected);
  }
}

// A refusal is an empty optional, compared by EXPECT_EQ like any accepted vector.
const Values kRefused = std::nullopt;

TEST(ReadRecordTest, EngineSettings) {
  // Accepted texts must yield enabled then autostart, whatever order the object keys take.
  const Values on_off = std::vector<json>{true, false};
  // Repeats of skipped keys pass because the key watch drops non-members at the outer level, while
  // a repeated member is refused even with the same value; a repeat inside a nested object sits
  // below the outer level and is not checked.
  expect_reads(
      kEngineMembers,
      {
          // accepted forms
          {"{\n  \"enabled\": true,\n  \"autostart\": false\n}", on_off},
          {R"({"autostart": false, "enabled": true, "note": "x"})", on_off},
          {" \t\r\n{\"enabled\":true,\"autostart\":false}\n\n", on_off},
          {"[true, false]", on_off},
          {" [ true , false ] \n", on_off},
          {R"({"enabled": false, "autostart": true})", std::vector<json>{false, true}},
          // extra members are skipped whatever they hold, repeats included
          {R"({"enabled": true, "x": 1, "x": [2], "autostart": false})", on_off},
          {R"({"enabled": true, "autostart": false, "x": {"enabled": 1, "enabled": 2}})", on_off},
          // missing or mistyped members
          {R"({"enabled": true})", kRefused},
          {R"({})", kRefused},
          {R"({"enabled": 1, "autostart": 0})", kRefused},
          {R"({"enabled": "true", "autostart": false})", kRefused},
          {R"({"enabled": null, "autostart": false})", kRefused},
          {R"({"Enabled": true, "autostart": false})", kRefused},
          // a member given twice, even with the same value
          {R"({"enabled": true, "autostart": false, "enabled": true})", kRefused},
          {R"({"autostart": true, "enabled": false, "autostart": true})", kRefused},
          // array forms of the wrong length or types
          {"[]", kRefused},
          {"[true]", kRefused},
          {"[true, false, true]", kRefused},
          {"[1, 0]", kRefused},
          {"[[true, false]]", kRefused},
          // not one JSON value
          {"", kRefused},
          {" \n\t\r ", kRefused},
          {R"({"enabled": true, "autostart": false} x)", kRefused},
          {R"({"enabled": true, "autostart": false}})", kRefused},
          {"[true, false] [true, false]", kRefused},
          {"[true, false] // note", kRefused},
          {"{\"enabled\": true, \"autostart\": false", kRefused},
          {"true", kRefused},
          {"null", kRefused},
          // a byte-order mark, invalid UTF-8 (also inside a skipped member)
          {"\xEF\xBB\xBF[true, false]", kRefused},
          {"{\"enabled\": true, \"autostart\": false, \"x\": \"\xFF\"}", kRefused},
          {"[true, false]\xC2\xA0", kRefused},
      });
}

// One string member: its value is kept exactly, case and emptiness included, while a non-string, a
// repeat or an array of the wrong length is refused.
TEST(ReadRecordTest, PowerSettings) {
  const Values service = std::vector<json>{"service"};
  // A bare string is refused because only an object or an array counts as a record.
  expect_reads(kPowerMembers, {
                                  {R"({"mode": "service"})", service},
                                  {R"(["service"])", service},
                                  {R"({"other": true, "mode": "service"})", service},
                                  {R"({"mode": "Service"})", std::vector<json>{"Service"}},
                                  {R"({"mode": ""})", std::vector<json>{""}},
                                  {R"({"mode": 1})", kRefused},
                                  {R"({"mode": ["service"]})", kRefused},
                                  {R"({"mode": "off", "mode": "off"})", kRefused},
                                  {R"(["off", "service"])", kRefused},
                                  {R"([])", kRefused},
                                  {R"("service")", kRefused},
                                  {R"({"mode": "off"},)", kRefused},
                              });
}

}  // namespace
}  // namespace veyla
