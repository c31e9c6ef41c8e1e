/*
 * Tests the settings reading rules, where the file lives, that saving replaces the whole old text,
 * and how the engine program is found.
 */
#include "kestrow/engine_settings.hpp"

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::kestrow {
namespace {

TEST(EngineSettings, ReadingRules) {
  // Accepted: an object with both boolean keys in any order, extra keys allowed, or an array of
  // exactly two booleans. Rejected: a missing key, numbers in place of booleans, a duplicate key,
  // a wrong array length, trailing text, and empty or blank text.
  struct Case {
    std::string text;
    std::optional<std::pair<bool, bool>> prefs;
  } cases[] = {
      {R"({"enabled": true, "autostart": false})", std::pair{true, false}},
      {"{\n  \"enabled\": false,\n  \"autostart\": true\n}", std::pair{false, true}},
      {R"({"autostart": false, "enabled": true, "note": "x"})", std::pair{true, false}},
      {"[true, false]", std::pair{true, false}},
      {" [false, true] \n", std::pair{false, true}},
      {R"({"enabled": true})", std::nullopt},
      {R"({"enabled": 1, "autostart": 0})", std::nullopt},
      {R"({"enabled": true, "autostart": true, "enabled": false})", std::nullopt},
      {"[true]", std::nullopt},
      {"[true, false, true]", std::nullopt},
      {R"({"enabled": true, "autostart": true} x)", std::nullopt},
      {"", std::nullopt},
      {"  \n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto prefs = parse_engine_settings(c.text);
    ASSERT_EQ(prefs.has_value(), c.prefs.has_value()) << c.text;
    if (prefs) {
      EXPECT_EQ(prefs->enabled, c.prefs->first) << c.text;
      EXPECT_EQ(prefs->autostart, c.prefs->second) << c.text;
    }
  }
}

TEST(EngineSettings, FileInTheApplicationDataFolder) {
  testing::TempDir home;
  auto app = testing::make_fake_app();
  // A fake app with no data folder has no settings path, and reading then gives false flags.
  EXPECT_FALSE(engine_settings_path(*app));
  EXPECT_FALSE(read_engine_settings(*app).enabled);

  app->data_dir = home.path() / "a" / "b";
  EXPECT_EQ(engine_settings_path(*app), home.path() / "a" / "b" / "kestrow.json");
  // Asking for the path creates the folders a/b even before any file is written.
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "a" / "b"));
  EXPECT_FALSE(read_engine_settings(*app).enabled);  // no file yet

  home.write("a/b/kestrow.json", "[true, true]");
  // The array form "[true, true]" is read as enabled then autostart.
  EXPECT_TRUE(read_engine_settings(*app).autostart);

  std::filesystem::remove(home.path() / "a/b/kestrow.json");
  // A folder in the file's place makes the read fail, which must yield the defaults.
  std::filesystem::create_directory(home.path() / "a/b/kestrow.json");  // unreadable as a file
  EXPECT_FALSE(read_engine_settings(*app).enabled);
}

TEST(EngineSettings, SavesTheExactTextInPlaceOfTheOld) {
  testing::TempDir home;
  auto app = testing::make_fake_app();
  app->data_dir = home.path();
  // A 100-byte old file checks that a shorter save replaces it whole, leaving no old tail.
  home.write("kestrow.json", std::string(100, 'x'));  // longer than any saved text
  struct Case {
    bool enabled;
    bool autostart;
    std::string text;
  } cases[] = {
      {true, true, "{\n  \"enabled\": true,\n  \"autostart\": true\n}"},
      {false, true, "{\n  \"enabled\": false,\n  \"autostart\": true\n}"},
      {false, true, "{\n  \"enabled\": false,\n  \"autostart\": true\n}"},
      {true, false, "{\n  \"enabled\": true,\n  \"autostart\": false\n}"},
      {false, false, "{\n  \"enabled\": false,\n  \"autostart\": false\n}"},
  };
  // The repeated case saves identical text twice, and the second save must still succeed.
  for (const auto& c : cases) {
    save_engine_settings(*app, c.enabled, c.autostart);
    EXPECT_EQ(read_whole_file(home.path() / "kestrow.json"), c.text);
    const auto read = read_engine_settings(*app);
    EXPECT_EQ(read.enabled, c.enabled);
    EXPECT_EQ(read.autostart, c.autostart);
  }
  // With both flags true the text is 42 bytes. Each "false" adds one byte, giving 43 and 44.
  EXPECT_EQ(engine_settings_text({.enabled = true, .autostart = true}).size(), 42u);
  EXPECT_EQ(engine_settings_text({.enabled = false, .autostart = true}).size(), 43u);
  EXPECT_EQ(engine_settings_text({.enabled = false, .autostart = false}).size(), 44u);
  // Exactly one entry remains, so the saves leave no other files in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1);
}

TEST(EngineSettings, TheEngineProgramIsAFileBesideTheProgram) {
  testing::TempDir folder;
  auto app = testing::make_fake_app();
  // The fake app has no resource folder yet.
  EXPECT_FALSE(engine_exe_path(*app));  // no program folder

  app->resources_dir = folder.path();
  EXPECT_FALSE(engine_exe_path(*app));
  std::filesystem::create_directories(folder.path() / "kestrow" / "TolvarenKestrow.exe");
  // A folder with the program's name is not accepted.
  EXPECT_FALSE(engine_exe_path(*app));

  std::filesystem::remove(folder.path() / "kestrow" / "TolvarenKestrow.exe");
  auto program = folder.write("kestrow/TolvarenKestrow.exe", "");
  // An empty file is enough; its contents are never looked at.
  EXPECT_EQ(engine_exe_path(*app), program);
}

}  // namespace
}  // namespace veyla::kestrow
