/*
 * Checks that parse_bounded_json matches the plain parser on ordinary input, refuses text that is
 * not exactly one JSON value, and discards values nested beyond kMaxJsonDepth without overflowing
 * the stack.
 */
#include "common/json_bounded.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veyla {
namespace {

// Builds depth opening brackets then as many closing ones; nested_arrays(2) is "[[]]".
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(BoundedJsonTest, ReadsValuesUpToTheDepthLimit) {
  EXPECT_EQ(parse_bounded_json(R"({"a":[1,{"b":null}]})"),
            nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
  EXPECT_FALSE(parse_bounded_json(nested_arrays(kMaxJsonDepth)).is_discarded());
}

TEST(BoundedJsonTest, RefusesTextThatIsNotOneValue) {
  for (const char* text : {"", "{", "{} {}", "[1,]", "nul"}) {
    EXPECT_TRUE(parse_bounded_json(text).is_discarded()) << text;
  }
}

TEST(BoundedJsonTest, RefusesDeepNestingWithoutExhaustingTheStack) {
  EXPECT_TRUE(parse_bounded_json(nested_arrays(kMaxJsonDepth + 1)).is_discarded());
  // Deep enough that copying or writing the value would overflow the stack.
  EXPECT_TRUE(parse_bounded_json(nested_arrays(200000)).is_discarded());
  // Brackets that never close are refused, being both too deep and not JSON.
  EXPECT_TRUE(parse_bounded_json(std::string(200000, '[')).is_discarded());
}

}  // namespace
}  // namespace veyla
