// The web-platform tests' URL cases: each input, alone or against its base, parses to the
// expected href, host and path, or fails where browsers fail.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "common/url.hpp"

namespace veyla {
namespace {

using nlohmann::json;

// The data predates "^" joining the path's escape set.
const std::map<std::string, std::string, std::less<>> kNewerHrefs = {
    {"foo://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~",
     "foo://host/%20!%22$%&'()*+,-./:;%3C=%3E@[\\]%5E_%60%7B|%7D~"},
    {"wss://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~",
     "wss://host/%20!%22$%&'()*+,-./:;%3C=%3E@[/]%5E_%60%7B|%7D~"},
};

std::optional<Url> parse_case(const json& test) {
  const std::string input = test.at("input");
  if (test.at("base").is_null()) return Url::parse(input);
  const auto base = Url::parse(test.at("base").get<std::string>());
  if (!base) {
    ADD_FAILURE() << "the base does not parse: " << test.at("base");
    return std::nullopt;
  }
  return base->join(input);
}

TEST(UrlStandardCases, ParseAsBrowsersDo) {
  std::ifstream file(VEYLA_URL_TEST_DATA);
  ASSERT_TRUE(file) << VEYLA_URL_TEST_DATA;
  const json tests = json::parse(file);
  for (const json& test : tests) {
    if (!test.is_object()) continue;  // comments
    const std::string input = test.at("input");
    SCOPED_TRACE(test.dump());
    const std::optional<Url> url = parse_case(test);
    if (test.contains("failure")) {
      EXPECT_FALSE(url.has_value()) << url->serialize();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "refused";
      continue;
    }
    const auto newer = kNewerHrefs.find(input);
    EXPECT_EQ(url->serialize(),
              newer != kNewerHrefs.end() ? newer->second : test.at("href").get<std::string>());
    EXPECT_EQ(url->host().value_or(""), test.at("hostname").get<std::string>());
    if (newer == kNewerHrefs.end()) {
      EXPECT_EQ(url->path(), test.at("pathname").get<std::string>());
    }
  }
}

}  // namespace
}  // namespace veyla
