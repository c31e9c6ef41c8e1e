/*
 * Runs the tray against a Python fake watcher and host on a private bus. Each test starts the
 * fake, creates the tray and then waits, iterating the main context, for the events the fake
 * appends to a JSON-lines report. It can also run one-shot commands of the fake (properties,
 * layout, activate, click) whose output is JSON. Tray events and menu-handler calls are recorded
 * in the fixture's vectors for the assertions. The fixture owns the default main context for its
 * lifetime, as create() requires.
 */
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

// The fake's script, found in the fakes' folder by the helpers; the same script runs as the
// long-lived watcher and for the one-shot commands.
constexpr const char* kHost = "fake_status_notifier_host.py";
// Short, so that a test goes through many retries in little time.
constexpr RetryDelays kQuickRetries{.first = std::chrono::milliseconds(10),
                                    .longest = std::chrono::milliseconds(80)};

// The entry of a layout that shows the label, or null.
json entry_labelled(const json& layout, const std::string& label) {
  // Checks the node before its children, in order, so the first match in depth-first order is
  // returned.
  if (layout["properties"].value("label", "") == label) return layout;
  for (const auto& child : layout["children"]) {
    if (auto found = entry_labelled(child, label); !found.is_null()) return found;
  }
  return nullptr;
}

class StatusNotifierTrayTest : public ::testing::Test {
 protected:
  // Makes this thread the owner of the default main context, which create() requires and which
  // every wait below iterates; it is released when the test ends.
  StatusNotifierTrayTest() { g_main_context_acquire(nullptr); }
  ~StatusNotifierTrayTest() override { g_main_context_release(nullptr); }

  // A watcher that reports to `to`; `options` as the host's watch command takes them. Waits
  // until it owns the watcher's name.
  std::unique_ptr<FakeService> start_host(const std::vector<std::string>& options = {},
                                          const std::filesystem::path& to = {}) {
    // An empty path means the fixture's own report; tests that start several hosts give each its
    // own file, so one host's events are never read as another's.
    const auto host_report = to.empty() ? report : to;
    std::vector<std::string> arguments{"watch", "--report", host_report.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto host = std::make_unique<FakeService>(bus, kHost, arguments);
    // Only an expectation: a host that never gets ready is still returned, and the test then fails
    // on its later waits.
    EXPECT_FALSE(wait_for_event("ready", host_report).is_null());
    return host;
  }

  std::unique_ptr<StatusNotifierTray> create_tray() {
    // A 2 by 1 icon needs 2 × 1 × 4 = 8 RGBA bytes. The handler records each tray event, and the
    // actions record each click as text such as "item show" or "about Veyla".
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
            .on_about = [this](const std::string& app) { clicked.push_back("about " + app); }},
        kQuickRetries);
    // On failure the test is marked failed and a null tray is returned, so tests that depend on
    // the tray check for null first.
    EXPECT_TRUE(tray) << tray.error();
    return tray ? std::move(*tray) : nullptr;
  }

  // The first report entry that matches, once the host has written it.
  json wait_for_report(const std::function<bool(const json&)>& matches,
                       const std::filesystem::path& from = {}) {
    // Re-reads the whole report at each check, since the host appends to it from another process;
    // gives the first matching entry, or null when the wait times out.
    json found;
    wait_until_iterating([&] {
      for (const auto& entry : read_report(from.empty() ? report : from)) {
        if (matches(entry)) found = entry;
        if (!found.is_null()) return true;
      }
      return false;
    });
    return found;
  }

  json wait_for_event(const std::string& event, const std::filesystem::path& from = {}) {
    return wait_for_report([&](const json& entry) { return entry["event"] == event; }, from);
  }

  json wait_for_registration(const std::filesystem::path& from = {}) {
    return wait_for_event("registered", from);
  }

  // Reads the report once, without waiting, so it is used only for counts after a wait has shown
  // that the host got that far.
  std::vector<json> report_events(const std::string& event, const std::filesystem::path& from) {
    std::vector<json> found;
    for (const auto& entry : read_report(from)) {
      if (entry["event"] == event) found.push_back(entry);
    }
    return found;
  }

  // Empty output gives a null json; so does a failed run, which also marks the test failed.
  json host_command(const std::vector<std::string>& arguments) {
    auto out = run_fake_command(bus, kHost, arguments);
    EXPECT_TRUE(out) << out.error();
    return out && !out->empty() ? json::parse(*out) : json();
  }

  veyla::testing::TempDir folder;
  // Inside the temporary folder, so it goes away with the fixture.
  std::filesystem::path report = folder.path() / "host.jsonl";
  // Declared after folder and report, so it is built after them and torn down before them.
  PrivateBus bus;

  // Held apart so that a test can change it after the tray exists; it starts disabled, as the
  // layout test expects.
  std::shared_ptr<ModelMenuItem> status =
      std::make_shared<ModelMenuItem>(MenuItemSpec{"kes_state", "Kestrow: off", false});
  // The layout test expects these entries numbered depth-first from 1, with the root as 0 and the
  // submenu's item as 5.
  std::shared_ptr<Menu> menu = std::make_shared<ModelMenu>(std::vector<std::shared_ptr<MenuEntry>>{
      std::make_shared<ModelMenuItem>(MenuItemSpec{"show", "Open Veyla"}),
      std::make_shared<ModelSeparator>(),
      status,
      std::make_shared<ModelSubmenu>(
          "More", std::vector<std::shared_ptr<MenuEntry>>{std::make_shared<ModelMenuItem>(
                      MenuItemSpec{"go:uploads", "Up_loads"})}),
      std::make_shared<ModelAboutItem>("About Veyla", "Veyla"),
  });
  // Filled by callbacks that run on this thread while a wait iterates the main context.
  std::vector<TrayEvent> events;
  std::vector<std::string> clicked;
};

// The registered item is the tray's bus name followed by its object path; its properties are then
// read back through the host.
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
  // The pixmap is width, height and the eight bytes as hex, with each four-byte pixel's last byte
  // moved first. The tooltip repeats that pixmap, with "Veyla" as its title.
  EXPECT_EQ(properties["IconPixmap"], json::parse(R"([[2, 1, "44112233ddaabbcc"]])"));
  EXPECT_EQ(properties["ToolTip"],
            json::parse(R"(["", [[2, 1, "44112233ddaabbcc"]], "Veyla", ""])"));
}

TEST_F(StatusNotifierTrayTest, ActivateIsALeftClickReleased) {
  auto host = start_host();
  auto tray = create_tray();
  ASSERT_FALSE(wait_for_registration().is_null());

  // The coordinates are sent, but only the kind, button and state of the first event are checked.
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

  // The underscore of "Up_loads" comes back doubled; the about entry carries no enabled property,
  // and the separator carries only its type.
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

TEST_F(StatusNotifierTrayTest, AChangedItemReachesTheHostAsAPropertyUpdate) {
  auto host = start_host();
  auto tray = create_tray();
  // The host listens for changes from before it first reads the menu.
  ASSERT_FALSE(wait_for_report([](const json& entry) {
                 return entry["event"] == "layout" && entry["cause"] == "registered";
               }).is_null());

  // Changes the item from a thread other than the event loop's and joins that thread before
  // waiting, so both changes are made before the main context runs again.
  std::thread worker([this] {
    (void)status->set_text("Kestrow: running");
    (void)status->set_enabled(true);
  });
  worker.join();

  // Expects both changes in one ItemsPropertiesUpdated for id 3, with an empty list of removed
  // properties, together with the layout the host holds afterwards.
  const auto updated = wait_for_report([](const json& entry) {
    return entry["event"] == "properties" &&
           entry["signal"] == json::parse(R"([[[3, {"label": "Kestrow: running",
                                                    "enabled": true}]], []])");
  });
  ASSERT_FALSE(updated.is_null()) << "no ItemsPropertiesUpdated with the change";
  const auto shown = entry_labelled(updated["layout"], "Kestrow: running");
  ASSERT_FALSE(shown.is_null()) << updated["layout"];
  EXPECT_EQ(shown["id"], 3);
  EXPECT_EQ(shown["properties"]["enabled"], true);

  // Signals reach the host in the order they were sent: once the next change is in, any layout
  // change sent with the first would be too.
  (void)status->set_text("Kestrow: recording");
  ASSERT_FALSE(wait_for_report([](const json& entry) {
                 return entry["event"] == "properties" &&
                        !entry_labelled(entry["layout"], "Kestrow: recording").is_null();
               }).is_null());
  // Only the read caused by registering: a property change must not make the host fetch the whole
  // layout again.
  EXPECT_EQ(report_events("layout", report).size(), 1u) << "the host read the menu again";
}

TEST_F(StatusNotifierTrayTest, MenuClicksReachTheHandlers) {
  auto host = start_host();
  auto tray = create_tray();
  ASSERT_FALSE(wait_for_registration().is_null());

  // Clicks by label, in this order; the disabled item and the submenu are included to show that
  // they reach no handler.
  for (const char* text : {"Kestrow: off", "Open Veyla", "Up_loads", "About Veyla", "More"}) {
    host_command({"click", text});
  }
  // A disabled item and a submenu do nothing. Each handler runs right after its Event is
  // answered, before the end of the command is noticed here.
  EXPECT_EQ(clicked, (std::vector<std::string>{"item show", "item go:uploads", "about Veyla"}));
  // Menu clicks reach the actions only, never the tray's on_event.
  EXPECT_TRUE(events.empty());
}

TEST_F(StatusNotifierTrayTest, WithoutAWatcherItLogsOnceAndRegistersWhenOneAppears) {
  veyla::testing::LogCapture log;
  auto tray = create_tray();
  ASSERT_NE(tray, nullptr);
  // With no watcher, the tray logs one line once the main context runs; the later appearance of a
  // watcher must add no line.
  ASSERT_TRUE(wait_until_iterating([&] { return !log.lines().empty(); }));

  auto host = start_host();
  EXPECT_FALSE(wait_for_registration().is_null());
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[tray] no StatusNotifierWatcher on the session bus; the "
                                     "tray icon shows when one starts"});
}

TEST_F(StatusNotifierTrayTest, RegistersAgainUntilAWatcherThatRefusesAtFirstAcceptsIt) {
  // The refusal count is what the fake reports. A refusal from the bus, before the watcher exports
  // its object, counts as 0, although the tray still had to retry.
  const struct {
    std::string watcher;
    std::vector<std::string> options;
    std::size_t refusals;  // as the watcher counts them
  } cases[] = {
      // Owns its name before it exports its object: the bus refuses for it meanwhile.
      {"exports late", {"--export-after", "1000"}, 0},
      {"refuses twice", {"--refuse", "2"}, 2},
  };
  for (const auto& c : cases) {
    veyla::testing::LogCapture log;
    const auto host_report = folder.path() / (c.watcher + ".jsonl");
    // Each case has its own host and report file; both host and tray are destroyed at the end of
    // each pass, before the next case starts.
    auto host = start_host(c.options, host_report);
    auto tray = create_tray();

    ASSERT_FALSE(wait_for_registration(host_report).is_null()) << c.watcher;
    EXPECT_EQ(report_events("refused", host_report).size(), c.refusals) << c.watcher;
    EXPECT_EQ(report_events("registered", host_report).size(), 1u) << c.watcher;
    EXPECT_TRUE(report_events("registered again", host_report).empty()) << c.watcher;
    // Told once for the watcher, not at each attempt.
    ASSERT_EQ(log.lines().size(), 1u) << c.watcher;
    // One log line per watcher, however many attempts failed, with the error text between the
    // fixed start and end.
    EXPECT_TRUE(
        log.lines()[0].starts_with("[tray] the StatusNotifierWatcher refused the tray "
                                   "icon: "))
        << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with("; trying again")) << log.lines()[0];
  }
}

TEST_F(StatusNotifierTrayTest, IsListedAgainByEveryRestartedWatcher) {
  auto tray = create_tray();
  // The watchers cycle through a plain one, one that exports 50 ms late, and one that refuses
  // once; for example, restart 4 gets 4 % 3 = 1, the late exporter.
  const std::vector<std::string> kinds[] = {{}, {"--export-after", "50"}, {"--refuse", "1"}};
  for (int restart = 0; restart < 10; ++restart) {
    const auto host_report = folder.path() / ("host-" + std::to_string(restart) + ".jsonl");
    // The previous pass's host was destroyed at the end of its iteration, so each new host is a
    // watcher this one tray has not yet registered with.
    auto host = start_host(kinds[restart % std::size(kinds)], host_report);
    const auto registered = wait_for_registration(host_report);
    ASSERT_FALSE(registered.is_null()) << "after restart " << restart;
    EXPECT_TRUE(registered["item"].get<std::string>().starts_with("org.kde.StatusNotifierItem-"))
        << registered;
    EXPECT_TRUE(report_events("registered again", host_report).empty())
        << "after restart " << restart;
  }
}

TEST_F(StatusNotifierTrayTest, DestroyingTheTrayTakesTheItemAway) {
  auto host = start_host();
  auto tray = create_tray();
  const auto registered = wait_for_registration();
  ASSERT_FALSE(registered.is_null());

  // The test waits for the host to report the same item as unregistered, rather than checking at
  // once.
  tray.reset();

  const auto gone = wait_for_report([&](const json& entry) {
    return entry["event"] == "unregistered" && entry["item"] == registered["item"];
  });
  EXPECT_FALSE(gone.is_null());
}

TEST_F(StatusNotifierTrayTest, RefusesAnIconWhoseDataDoesNotFitItsSize) {
  // 4 by 4 pixels need 4 × 4 × 4 = 64 RGBA bytes; only 2 are given, so create returns an error
  // naming both counts.
  auto tray = StatusNotifierTray::create(
      bus.connection(), TraySpec{.id = "tray", .icon = {.width = 4, .height = 4, .rgba = {1, 2}}},
      {});
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error(),
            "tray icon: the icon's RGBA data holds 2 bytes, not the 64 of 4 by 4 pixels");
}

}  // namespace
}  // namespace veyla::shell::gtk
