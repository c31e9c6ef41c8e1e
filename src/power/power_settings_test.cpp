/*
 * Tests which settings texts yield a mode, and that read_power_mode falls back to always when
 * there is no folder, no file or an unknown mode.
 */
#include "power/power_settings.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::power {
namespace {

// The cases show that extra members are ignored and a one-element array is accepted, while a
// duplicate key, a second array element, a trailing comma or a wrong type gives nothing.
TEST(PowerSettings, ReadingRules) {
  struct Case {
    std::string text;
    std::optional<std::string> mode;
  } cases[] = {
      {R"({"mode": "off", "note": 1})", "off"},
      {R"(["service"])", "service"},
      {"{\n  \"mode\": \"always\"\n}", "always"},
      {R"({"mode": "Service"})", std::nullopt},
      {R"({"mode": "quiet"})", std::nullopt},
      {R"({"mode": " off"})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"mode": 3})", std::nullopt},
      {R"({"mode": "off", "mode": "off"})", std::nullopt},
      {R"(["service", "off"])", std::nullopt},
      {R"({"mode": "off"},)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_power_mode(c.text), c.mode) << c.text;
}

TEST(PowerSettings, DefaultModeWhenTheFileCannotBeUsed) {
  testing::TempDir home;
  auto app = testing::make_fake_app();
  EXPECT_EQ(read_power_mode(*app), "always");  // no data folder
  app->data_dir = home.path();
  EXPECT_EQ(read_power_mode(*app), "always");  // no file
  home.write("power.json", R"({"mode": "service"})");
  EXPECT_EQ(read_power_mode(*app), "service");
  // Case matters: Service is unknown, so the default comes back.
  home.write("power.json", R"({"mode": "Service"})");
  EXPECT_EQ(read_power_mode(*app), "always");
}

}  // namespace
}  // namespace veyla::power
