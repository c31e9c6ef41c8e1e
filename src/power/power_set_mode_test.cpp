/*
 * Tests power_set_mode against a fake app whose data folder lies in a temporary folder. A valid
 * mode is saved and answered, an unknown one changes neither memory nor file, a failed save still
 * leaves the new mode in memory, and without a data folder the mode changes while nothing is
 * written.
 */
#include "power/power_set_mode.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::power {
namespace {

using nlohmann::json;

class PowerSetModeTest : public ::testing::Test {
 protected:
  PowerSetModeTest() { app->data_dir = data.path() / "com.tolvarenworks.veyla"; }

  std::filesystem::path settings_file() const { return *app->data_dir / "power.json"; }
  std::string mode() { return power.lock()->mode; }

  testing::TempDir data;
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  // Enabled, so the expected answer shows kestrow_on as true.
  Guarded<kestrow::Ctl> ctl{kestrow::Ctl{.enabled = true}};
  // As the last tick left it.
  Guarded<Power> power{
      Power{.mode = "always", .reasons = {"the livestream is on"}, .holding = true}};
};

TEST_F(PowerSetModeTest, SavesThreeLinesAndAnswersTheLastTick) {
  // The answer keeps the last tick's reasons and holding; only the mode is new.
  auto answer = power_set_mode(*app, power, ctl, "service");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json::parse(R"({"holding": true, "kestrow_on": true, "mode": "service",
                                     "reasons": ["the livestream is on"]})"));
  EXPECT_EQ(read_whole_file(settings_file()), "{\n  \"mode\": \"service\"\n}");
  EXPECT_EQ(mode(), "service");
}

TEST_F(PowerSetModeTest, RefusesAnUnknownModeAndChangesNothing) {
  // A first valid save sets memory and file to off, so the checks below can show that refused
  // modes left both alone.
  ASSERT_TRUE(power_set_mode(*app, power, ctl, "off"));
  // Matching is exact: case, leading or trailing spaces and the empty string are all refused.
  for (const char* unknown : {"Always", " off", "off ", ""}) {
    auto answer = power_set_mode(*app, power, ctl, unknown);
    EXPECT_EQ(answer, std::unexpected(std::string("Unknown setting."))) << unknown;
  }
  EXPECT_EQ(mode(), "off");
  EXPECT_EQ(read_whole_file(settings_file()), "{\n  \"mode\": \"off\"\n}");
}

// Ways to fail that hold for root too, who writes through any permission bits: the settings file
// is a folder (no rename replaces a folder with a file), or the data folder is a file (nothing
// can be created below it).
TEST_F(PowerSetModeTest, AFailedSaveKeepsTheModeInMemory) {
  struct Case {
    const char* name;
    std::function<void()> block;
    const char* system_text;
  } cases[] = {
      {"settings file is a folder", [&] { std::filesystem::create_directories(settings_file()); },
       "Is a directory"},
      {"data folder is a file", [&] { data.write("com.tolvarenworks.veyla", "x"); },
       "Not a directory"},
  };
  for (const auto& c : cases) {
    // Each case starts from no data folder, so the previous case's blocker is gone.
    std::filesystem::remove_all(*app->data_dir);
    c.block();
    // Reset to always, so the check below proves that the failed call itself set off.
    power.lock()->mode = "always";
    auto answer = power_set_mode(*app, power, ctl, "off");
    ASSERT_FALSE(answer) << c.name;
    EXPECT_TRUE(answer.error().starts_with("Couldn't save the setting: ")) << answer.error();
    EXPECT_TRUE(answer.error().ends_with(c.system_text)) << answer.error();
    EXPECT_EQ(mode(), "off") << c.name;
  }
}

TEST_F(PowerSetModeTest, WithoutADataFolderNothingIsSaved) {
  // With no data folder the save returns success without writing, so the call succeeds.
  app->data_dir.reset();
  auto answer = power_set_mode(*app, power, ctl, "off");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["mode"], "off");
  EXPECT_EQ(mode(), "off");
}

}  // namespace
}  // namespace veyla::power
