#include "shell/gtk/desktop/status_notifier_tray.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/desktop/test_bus.hpp"
#include "shell/menu_model.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::shell::gtk {
namespace {

using nlohmann::json;
using testing::FakeService;
using testing::PrivateBus;
using testing::read_report;
using testing::run_fake_command;
using testing::wait_until_iterating;

constexpr const char* kHost = "fake_status_notifier_host.py";

// The entry of a layout that shows the label, or null.
json entry_labelled(const json& layout, const std::string& label) {
  if (layout["properties"].value("label", "") == label) return layout;
  for (const auto& child : layout["children"]) {
    if (auto found = entry_labelled(child, label); !found.is_null()) return found;
  }
  return nullptr;
}

class StatusNotifierTrayTest : public ::testing::Test {
 protected:
  StatusNotifierTrayTest() { g_main_context_acquire(nullptr); }
  ~StatusNotifierTrayTest() override { g_main_context_release(nullptr); }

  std::unique_ptr<FakeService> start_host() {
    auto host = std::make_unique<FakeService>(
        bus, kHost, std::vector<std::string>{"watch", "--report", report.string()});
    EXPECT_TRUE(bus.wait_for_name("org.kde.StatusNotifierWatcher"));
    return host;
  }

  std::unique_ptr<StatusNotifierTray> create_tray() {
    auto tray = StatusNotifierTray::create(
        bus.connection(),
        TraySpec{.id = "tray",
                 .icon = {.width = 2,
                          .height = 1,
                          .rgba = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}},
                 .tooltip = "Veyla",
                 .menu = menu,
                 .on_event = [this](const TrayEvent& event) { events.push_back(event); }},
        MenuActions{
            .on_item = [this](const std::string& id) { clicked.push_back("item " + id); },
            .on_about = [this](const std::string& app) { clicked.push_back("about " + app); }});
    EXPECT_TRUE(tray) << tray.error();
    return tray ? std::move(*tray) : nullptr;
  }

  // The first report entry that matches, once the host has written it.
  json wait_for_report(const std::function<bool(const json&)>& matches) {
    json found;
    wait_until_iterating([&] {
      for (const auto& entry : read_report(report)) {
        if (matches(entry)) found = entry;
        if (!found.is_null()) return true;
      }
      return false;
    });
    return found;
  }

  json wait_for_registration() {
    return wait_for_report([](const json& entry) { return entry["event"] == "registered"; });
  }

  json host_command(const std::vector<std::string>& arguments) {
    auto out = run_fake_command(bus, kHost, arguments);
    EXPECT_TRUE(out) << out.error();
    return out && !out->empty() ? json::parse(*out) : json();
  }

  veyla::testing::TempDir folder;
  std::filesystem::path report = folder.path() / "host.jsonl";
  PrivateBus bus;

  std::shared_ptr<ModelMenuItem> status =
      std::make_shared<ModelMenuItem>(MenuItemSpec{"kes_state", "Kestrow: off", false});
  std::shared_ptr<Menu> menu = std::make_shared<ModelMenu>(std::vector<std::shared_ptr<MenuEntry>>{
      std::make_shared<ModelMenuItem>(MenuItemSpec{"show", "Open Veyla"}),
      std::make_shared<ModelSeparator>(),
      status,
      std::make_shared<ModelSubmenu>(
          "More", std::vector<std::shared_ptr<MenuEntry>>{std::make_shared<ModelMenuItem>(
                      MenuItemSpec{"go:uploads", "Up_loads"})}),
      std::make_shared<ModelAboutItem>("About Veyla", "Veyla"),
  });
  std::vector<TrayEvent> events;
  std::vector<std::string> clicked;
};

TEST_F(StatusNotifierTrayTest, RegistersWithTheWatcherUnderItsOwnName) {
  auto host = start_host();
  auto tray = create_tray();

  const auto registered = wait_for_registration();
  ASSERT_FALSE(registered.is_null());
  const std::string item = registered["item"];
  EXPECT_TRUE(item.starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"))
      << item;
  EXPECT_TRUE(item.ends_with("/StatusNotifierItem")) << item;

  const auto properties = host_command({"properties"});
  EXPECT_EQ(properties["Id"], "tray");
  EXPECT_EQ(properties["Title"], "Veyla");
  EXPECT_EQ(properties["Category"], "ApplicationStatus");
  EXPECT_EQ(properties["Status"], "Active");
  EXPECT_EQ(properties["ItemIsMenu"], false);
  EXPECT_EQ(properties["Menu"], "/MenuBar");
  EXPECT_EQ(properties["IconPixmap"], json::parse(R"([[2, 1, "44112233ddaabbcc"]])"));
  EXPECT_EQ(properties["ToolTip"],
            json::parse(R"(["", [[2, 1, "44112233ddaabbcc"]], "Veyla", ""])"));
}

TEST_F(StatusNotifierTrayTest, ActivateIsALeftClickReleased) {
  auto host = start_host();
  auto tray = create_tray();
  ASSERT_FALSE(wait_for_registration().is_null());

  host_command({"activate", "--x", "10", "--y", "20"});

  ASSERT_TRUE(wait_until_iterating([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].kind, TrayEvent::Kind::click);
  EXPECT_EQ(events[0].button, TrayEvent::Button::left);
  EXPECT_EQ(events[0].state, TrayEvent::ButtonState::up);
}

TEST_F(StatusNotifierTrayTest, TheMenuLayoutHoldsTheEntries) {
  auto host = start_host();
  auto tray = create_tray();
  ASSERT_FALSE(wait_for_registration().is_null());

  EXPECT_EQ(host_command({"layout"}), json::parse(R"({
    "id": 0, "properties": {"children-display": "submenu"}, "children": [
      {"id": 1, "properties": {"label": "Open Veyla", "enabled": true}, "children": []},
      {"id": 2, "properties": {"type": "separator"}, "children": []},
      {"id": 3, "properties": {"label": "Kestrow: off", "enabled": false}, "children": []},
      {"id": 4, "properties": {"label": "More", "children-display": "submenu"}, "children": [
        {"id": 5, "properties": {"label": "Up__loads", "enabled": true}, "children": []}
      ]},
      {"id": 6, "properties": {"label": "About Veyla"}, "children": []}
    ]})"));
}

TEST_F(StatusNotifierTrayTest, ChangesFromAWorkerThreadReachTheHost) {
  auto host = start_host();
  auto tray = create_tray();
  // The host listens for changes from before it first reads the menu.
  ASSERT_FALSE(wait_for_report([](const json& entry) {
                 return entry["event"] == "layout" && entry["cause"] == "registered";
               }).is_null());

  std::thread worker([this] {
    (void)status->set_text("Kestrow: running");
    (void)status->set_enabled(true);
  });
  worker.join();

  // Hosts either take the changed properties from the signal or read the menu again.
  const auto properties_updated = wait_for_report([](const json& entry) {
    return entry.value("cause", "") == "ItemsPropertiesUpdated" &&
           entry["signal"] == json::parse(R"([[[3, {"label": "Kestrow: running",
                                                    "enabled": true}]], []])");
  });
  EXPECT_FALSE(properties_updated.is_null()) << "no ItemsPropertiesUpdated with the change";
  const auto layout_updated = wait_for_report([](const json& entry) {
    if (entry.value("cause", "") != "LayoutUpdated") return false;
    const auto item = entry_labelled(entry["layout"], "Kestrow: running");
    return !item.is_null() && item["properties"]["enabled"] == true;
  });
  EXPECT_FALSE(layout_updated.is_null()) << "no LayoutUpdated after which the menu shows it";
}

TEST_F(StatusNotifierTrayTest, MenuClicksReachTheHandlers) {
  auto host = start_host();
  auto tray = create_tray();
  ASSERT_FALSE(wait_for_registration().is_null());

  for (const char* text : {"Kestrow: off", "Open Veyla", "Up_loads", "About Veyla", "More"}) {
    host_command({"click", text});
  }
  // A disabled item and a submenu do nothing. Each handler runs right after its Event is
  // answered, before the end of the command is noticed here.
  EXPECT_EQ(clicked, (std::vector<std::string>{"item show", "item go:uploads", "about Veyla"}));
  EXPECT_TRUE(events.empty());
}

TEST_F(StatusNotifierTrayTest, WithoutAWatcherItLogsOnceAndRegistersWhenOneAppears) {
  veyla::testing::LogCapture log;
  auto tray = create_tray();
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(wait_until_iterating([&] { return !log.lines().empty(); }));

  auto host = start_host();
  EXPECT_FALSE(wait_for_registration().is_null());
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[tray] no StatusNotifierWatcher on the session bus; the "
                                     "tray icon shows when one starts"});
}

TEST_F(StatusNotifierTrayTest, DestroyingTheTrayTakesTheItemAway) {
  auto host = start_host();
  auto tray = create_tray();
  const auto registered = wait_for_registration();
  ASSERT_FALSE(registered.is_null());

  tray.reset();

  const auto gone = wait_for_report([&](const json& entry) {
    return entry["event"] == "unregistered" && entry["item"] == registered["item"];
  });
  EXPECT_FALSE(gone.is_null());
}

TEST_F(StatusNotifierTrayTest, RefusesAnIconWhoseDataDoesNotFitItsSize) {
  auto tray = StatusNotifierTray::create(
      bus.connection(), TraySpec{.id = "tray", .icon = {.width = 4, .height = 4, .rgba = {1, 2}}},
      {});
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error(),
            "tray icon: the icon's RGBA data holds 2 bytes, not the 64 of 4 by 4 pixels");
}

}  // namespace
}  // namespace veyla::shell::gtk
