/*
 * Tests WindowStateStore against real files in a temporary folder. They cover round trips,
 * excluded labels, the remembered-property filter, merging of records, corrupt or mistyped
 * content, and failed or repeated saves.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::shell {
namespace {

using Flag = WindowStatePlugin::Flag;

// The program's settings: everything but visibility; the output windows left out.
WindowStatePlugin program_settings() {
  // Every flag but visible is remembered, and the labels out-audience and out-stage are excluded.
  return {.remembered =
              Flag::size | Flag::position | Flag::maximized | Flag::decorations | Flag::fullscreen,
          .excluded_labels = {"out-audience", "out-stage"},
          .file_name = ".window-state.json"};
}

// Sets every property, so a round trip can be compared whole.
const WindowGeometry kPlaced{.width = 1000,
                             .height = 700,
                             .x = 40,
                             .y = 60,
                             .maximized = true,
                             .fullscreen = false,
                             .decorated = false};

TEST(WindowStateStore, RoundTripsThroughTheFile) {
  testing::TempDir folder;
  // The nested folder does not exist yet; save creates it.
  const auto file = folder.path() / "nested" / ".window-state.json";
  {
    WindowStateStore store(file, program_settings());
    store.record("main", kPlaced);
    ASSERT_TRUE(store.save());
  }
  WindowStateStore reread(file, program_settings());
  EXPECT_EQ(reread.restored("main"), kPlaced);
  EXPECT_EQ(reread.restored("kestrow"), std::nullopt);
}

TEST(WindowStateStore, ExcludedWindowsAreNeitherRecordedNorRestored) {
  testing::TempDir folder;
  const auto file = folder.write(".window-state.json",
                                 R"({"out-stage": {"width": 300, "height": 200, "x": 5, "y": 5}})");
  // The file holds data for out-stage, which is loaded but never restored, because the label is
  // excluded.
  WindowStateStore store(file, program_settings());
  EXPECT_EQ(store.restored("out-stage"), std::nullopt);
  store.record("out-audience", kPlaced);
  ASSERT_TRUE(store.save());
  auto saved = nlohmann::json::parse(*read_whole_file(file));
  // record dropped out-audience, so save never wrote it.
  EXPECT_FALSE(saved.contains("out-audience")) << saved.dump();
}

TEST(WindowStateStore, KeepsOnlyTheRememberedProperties) {
  testing::TempDir folder;
  WindowStateStore store(folder.path() / "state.json",
                         {.remembered = Flag::size | Flag::visible, .file_name = "state.json"});
  store.record("main", kPlaced);
  EXPECT_EQ(store.restored("main"), (WindowGeometry{.width = 1000, .height = 700}));
}

TEST(WindowStateStore, ALaterRecordKeepsWhatItDoesNotName) {
  testing::TempDir folder;
  WindowStateStore store(folder.path() / "state.json", program_settings());
  store.record("main", kPlaced);
  // A maximized window reports no ordinary size or place: the earlier ones stay.
  store.record("main", {.maximized = false, .fullscreen = true, .decorated = true});
  // The merged result takes width and x from kPlaced, and maximized and fullscreen from the second
  // record.
  auto restored = store.restored("main");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->width, 1000);
  EXPECT_EQ(restored->x, 40);
  EXPECT_EQ(restored->maximized, false);
  EXPECT_EQ(restored->fullscreen, true);
}

TEST(WindowStateStore, ACorruptFileIsIgnoredAndReplaced) {
  // Each content holds a truncated object, an array, a bare string or nothing at all; none of them
  // parses to an object.
  for (const char* content : {"{\"main\": {\"width\": 10", "[1, 2]", "\"text\"", ""}) {
    testing::TempDir folder;
    const auto file = folder.write(".window-state.json", content);
    WindowStateStore store(file, program_settings());
    EXPECT_EQ(store.restored("main"), std::nullopt) << content;
    store.record("main", kPlaced);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(WindowStateStore(file, program_settings()).restored("main"), kPlaced) << content;
  }
}

TEST(WindowStateStore, MembersOfTheWrongTypeAreSkipped) {
  testing::TempDir folder;
  const auto file =
      folder.write(".window-state.json",
                   R"({"main": {"width": "wide", "height": 500, "maximized": 1}, "media": 7})");
  WindowStateStore store(file, program_settings());
  // width is a string and maximized is the integer 1, so both are skipped. media is a number, not
  // an object, so it is not loaded.
  EXPECT_EQ(store.restored("main"), (WindowGeometry{.height = 500}));
  EXPECT_EQ(store.restored("media"), std::nullopt);
}

TEST(WindowStateStore, SavingLeavesNoTemporaryFileBehind) {
  testing::TempDir folder;
  WindowStateStore store(folder.path() / ".window-state.json", program_settings());
  store.record("main", kPlaced);
  ASSERT_TRUE(store.save());
  ASSERT_TRUE(store.save());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  // After two saves, the target file is the only entry in the folder.
  EXPECT_EQ(names, std::vector<std::string>{".window-state.json"});
}

TEST(WindowStateStore, AFolderThatCannotBeWrittenIsReported) {
  testing::TempDir folder;
  const auto blocker = folder.write("file", "not a folder");
  // Its parent is a regular file, so create_directories fails silently and the write has to report
  // the error.
  WindowStateStore store(blocker / ".window-state.json", program_settings());
  store.record("main", kPlaced);
  auto saved = store.save();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find(".window-state.json"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace veyla::shell
