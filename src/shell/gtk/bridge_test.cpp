#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/pages.hpp"
#include "shell/gtk/testing/process.hpp"
#include "shell/gtk/testing/widgets.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/local_pages.hpp"
#include "tests/support/log_capture.hpp"

namespace veyla::shell::gtk {
namespace {

using nlohmann::json;
using testing::find_child;
using testing::HttpServer;
using testing::invoke_and_report;
using testing::on_gtk_thread;
using testing::PageLoads;
using testing::run_app;
using testing::test_context;
using testing::wait_until;

// Grants in the shape the program's table has: window "main" only, local pages and/or the test
// server's origin.
AccessTable access_for(const HttpServer& server) {
  const auto local = CommandGrant{.window_patterns = {"main"}};
  const auto remote = CommandGrant{.remote = UrlPattern::parse(server.origin() + "/*"),
                                   .window_patterns = {"main"}};
  AccessTable table;
  for (const char* name :
       {"echo", "echo_in_task", "fail", "late", "unhandled", "throws", "throws_in_task"})
    table.allowed[name] = {local, remote};
  table.allowed["local_only"] = {local};
  table.allowed["remote_only"] = {remote};
  // The same server under its other name is another origin.
  const auto second = CommandGrant{
      .remote = UrlPattern::parse("http://localhost:" + std::to_string(server.port()) + "/*"),
      .window_patterns = {"main"}};
  table.allowed["second_origin_only"] = {second};
  table.allowed["either_origin"] = {remote, second};
  return table;
}

// Commands as the program's dispatcher would answer them; "late" is answered by the test.
class Commands {
 public:
  CommandHandler handler() {
    return [this](App& app, CommandCall call) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(call.name);
      }
      if (call.name == "echo") {
        call.responder->resolve(call.payload);
      } else if (call.name == "echo_in_task") {
        app.spawn([call] { call.responder->resolve(call.payload); });
      } else if (call.name == "fail") {
        call.responder->reject("it failed: " + call.payload.value("why", ""));
      } else if (call.name == "local_only" || call.name == "remote_only" ||
                 call.name == "second_origin_only" || call.name == "either_origin") {
        call.responder->resolve("ran");
      } else if (call.name == "late") {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(call));
      } else if (call.name == "throws") {
        throw std::runtime_error("boom");
      } else if (call.name == "throws_in_task") {
        app.spawn([call] { throw std::runtime_error("boom in a task"); });
      } else {
        return false;
      }
      return true;
    };
  }
  // The names of the calls that passed the access check, in order.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The oldest call of "late" not answered yet, once there is one.
  std::optional<CommandCall> next_late() {
    std::optional<CommandCall> found;
    wait_until([&] {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) return false;
      found = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
      return true;
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<CommandCall> waiting_;
  std::vector<std::string> seen_;
};

const char* kPage = "<!DOCTYPE html><title>page</title><p>a page</p>";

// What differs between the bridge tests' windows.
struct BridgeWindow {
  std::string label = "main";
  // The page it opens: `path` on the server under `host`, "127.0.0.1" (the server's origin) or
  // "localhost" (the same server as another origin); the program's local page when `host` is "".
  std::string host = "127.0.0.1";
  std::string path = "/page.html";
  std::optional<std::string> init_script;
};

// What every bridge test has: a local server, the commands answered as the program's dispatcher
// would, the program's access table for the server, and one hidden window whose page loads are
// watched. The test serves its pages, then runs with the window it wants.
class Bridge : public ::testing::Test {
 protected:
  // Runs the application, builds the window and waits for its first page; then `test`, on the
  // driver thread.
  void run_with(const BridgeWindow& opened, const std::function<void(App&, Window&)>& test) {
    AppBuilder builder;
    builder.on_command = commands.handler();
    run_app(std::move(builder), test_context(access_for(server)), [&](App& app) {
      WindowContent content = LocalPage{"index.html"};
      if (!opened.host.empty()) {
        content = *Url::parse("http://" + opened.host + ":" + std::to_string(server.port()) +
                              opened.path);
      }
      auto window = app.build_window({.label = opened.label,
                                      .content = content,
                                      .visible = false,
                                      .init_script = opened.init_script,
                                      .on_page_load = loads.handler()});
      ASSERT_TRUE(window) << window.error();
      const auto first_page = opened.host.empty() ? "index.html" : opened.path;
      ASSERT_TRUE(loads.wait_for(first_page)) << first_page << " did not load";
      test(app, **window);
    });
  }

  HttpServer server;
  Commands commands;
  PageLoads loads;
};

struct CallCase {
  const char* name;
  std::string label;  // of the calling window
  std::string host;   // "127.0.0.1", "localhost", or "" for the program's local page
  std::string command;
  json args;
  json expected;  // what the page reports, without its tag
};

class BridgeCalls : public Bridge, public ::testing::WithParamInterface<CallCase> {};

// The caller the access check sees is the window's label and its top page: local or the URL.
TEST_P(BridgeCalls, PassTheAccessCheckForTheirCallerAndReachTheDispatcher) {
  const auto& call = GetParam();
  server.page("/page.html", kPage);
  // The local start page stays where it is: its site, the server, does not answer it.
  server.route("/favicon.svg", [](const auto&) { return std::optional<testing::HttpResponse>(); });
  const BridgeWindow opened{
      .label = call.label,
      .host = call.host,
      .init_script = "window.__TW_DESKTOP__ = { veyla: '" + server.origin() + "' };"};
  run_with(opened, [&](App&, Window& window) {
    ASSERT_TRUE(window.eval(invoke_and_report(server, "call", call.command, call.args)));
    auto report = server.wait_for_tag("call");
    ASSERT_TRUE(report) << "the page did not report its call";
    report->erase("tag");
    EXPECT_EQ(*report, call.expected);
  });
}

json answered(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
json refused(const std::string& error) { return {{"ok", false}, {"error", error}}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeCalls,
    ::testing::Values(
        CallCase{"granted_resolves",
                 "main",
                 "127.0.0.1",
                 "echo",
                 {{"n", 1}, {"s", "é"}},
                 answered({{"n", 1}, {"s", "é"}})},
        CallCase{"granted_rejects",
                 "main",
                 "127.0.0.1",
                 "fail",
                 {{"why", "no engine"}},
                 refused("it failed: no engine")},
        CallCase{"granted_but_unknown_to_the_program", "main", "127.0.0.1", "unhandled",
                 json::object(), refused("command unhandled not found")},
        CallCase{"not_in_the_table",
                 "main",
                 "127.0.0.1",
                 "power_hold",
                 {{"on", true}},
                 refused("Command power_hold not allowed by ACL")},
        CallCase{"another_origin", "main", "localhost", "echo", json::object(),
                 refused("Command echo not allowed by ACL")},
        CallCase{"another_window", "media", "127.0.0.1", "echo", json::object(),
                 refused("Command echo not allowed by ACL")},
        CallCase{"local_page_as_local", "main", "", "local_only", json::object(), answered("ran")},
        CallCase{"local_page_not_remote", "main", "", "remote_only", json::object(),
                 refused("Command remote_only not allowed by ACL")},
        CallCase{"remote_page_not_local", "main", "127.0.0.1", "local_only", json::object(),
                 refused("Command local_only not allowed by ACL")},
        CallCase{"remote_page_as_remote", "main", "127.0.0.1", "remote_only", json::object(),
                 answered("ran")},
        CallCase{"command_throws", "main", "127.0.0.1", "throws", json::object(),
                 refused("command throws failed: boom")},
        CallCase{"task_throws_without_answering", "main", "127.0.0.1", "throws_in_task",
                 json::object(), refused("the command ended without an answer")}),
    [](const ::testing::TestParamInfo<CallCase>& param) { return std::string(param.param.name); });

TEST_F(Bridge, OnlyTheTopFrameGetsTheBridgeAndTheInitScript) {
  const auto globals = [&](const std::string& tag) {
    return "<script>" + server.report_function() + "report({ tag: '" + tag +
           "', invoke: typeof window.__TW_INVOKE__, desktop: typeof window.__TW_DESKTOP__,"
           " handler: typeof (window.webkit && window.webkit.messageHandlers &&"
           " window.webkit.messageHandlers.veylaInvoke) });</script>";
  };
  server.page("/top.html", globals("top") + "<iframe src='/frame.html'></iframe>");
  server.page("/frame.html", globals("frame"));
  const BridgeWindow opened{.path = "/top.html",
                            .init_script = "window.__TW_DESKTOP__ = { veyla: 'x' };"};
  run_with(opened, [&](App&, Window&) {
    auto top = server.wait_for_tag("top");
    auto frame = server.wait_for_tag("frame");
    ASSERT_TRUE(top && frame) << "the top page or its frame did not report";
    // The message handler itself lives only in the bridge's own script world.
    EXPECT_EQ(*top, (json{{"tag", "top"},
                          {"invoke", "function"},
                          {"desktop", "object"},
                          {"handler", "undefined"}}));
    EXPECT_EQ(*frame, (json{{"tag", "frame"},
                            {"invoke", "undefined"},
                            {"desktop", "undefined"},
                            {"handler", "undefined"}}));
  });
}

TEST_F(Bridge, AnswersMayComeLaterFromAnotherThreadButNeverToALaterPage) {
  server.page("/page.html", kPage);
  server.page("/next.html", kPage);
  run_with({}, [&](App&, Window& window) {
    ASSERT_TRUE(window.eval(invoke_and_report(server, "resolved later", "late", json::object())));
    ASSERT_TRUE(window.eval(invoke_and_report(server, "rejected later", "late", json::object())));
    auto first = commands.next_late();
    auto second = commands.next_late();
    ASSERT_TRUE(first && second);
    std::thread([&] {
      first->responder->resolve(json{{"done", true}});
      second->responder->reject("engine gone");
    }).join();
    auto resolved = server.wait_for_tag("resolved later");
    auto rejected = server.wait_for_tag("rejected later");
    ASSERT_TRUE(resolved && rejected);
    EXPECT_EQ((*resolved)["value"], (json{{"done", true}}));
    EXPECT_EQ((*rejected)["error"], "engine gone");

    // A call whose page has gone is answered into nothing; the next page is unaffected.
    ASSERT_TRUE(window.eval(invoke_and_report(server, "stale", "late", json::object())));
    auto stale = commands.next_late();
    ASSERT_TRUE(stale);
    ASSERT_TRUE(window.navigate(*Url::parse(server.origin() + "/next.html")));
    ASSERT_TRUE(loads.wait_for("/next.html"));
    std::thread([&] { stale->responder->resolve("too late"); }).join();
    ASSERT_TRUE(window.eval(invoke_and_report(server, "after", "echo", json{{"n", 2}})));
    ASSERT_TRUE(server.wait_for_tag("after"));
    for (const auto& report : server.reports()) EXPECT_NE(report.value("tag", ""), "stale");
  });
}

// WebKit reads each message in a JSC context of its own, which it drops after 10 s without use
// and replaces with a new one: an answer after that must not reach back into the one it dropped.
// The calls wait side by side, each answered from a thread of its own after its delay, alone or
// while the page goes on calling commands answered at once and as tasks.
class LateAnswers : public Bridge, public ::testing::WithParamInterface<bool> {};

TEST_P(LateAnswers, HoldWhateverTheirDelay) {
  using std::chrono::seconds;
  const bool interleaved = GetParam();
  server.page("/page.html", kPage);
  const std::vector<seconds> delays = {seconds(0), seconds(1), seconds(5), seconds(12),
                                       seconds(30)};
  const auto tag = [](std::string_view kind, std::size_t i) {
    return std::string(kind) + " " + std::to_string(i);
  };
  const auto expect_answer = [&](const std::string& tag, const json& value) {
    auto report = server.wait_for_tag(tag);
    ASSERT_TRUE(report) << tag << " got no answer";
    EXPECT_EQ(*report, (json{{"tag", tag}, {"ok", true}, {"value", value}}));
  };
  run_with({}, [&](App&, Window& window) {
    for (std::size_t i = 0; i < delays.size(); ++i) {
      ASSERT_TRUE(window.eval(invoke_and_report(server, tag("late", i), "late", json{{"i", i}})));
    }
    std::vector<std::jthread> answers;
    for (std::size_t i = 0; i < delays.size(); ++i) {
      auto call = commands.next_late();
      ASSERT_TRUE(call);
      const auto delay = delays.at(call->payload.at("i").get<std::size_t>());
      answers.emplace_back([call = std::move(*call), delay] {
        std::this_thread::sleep_for(delay);
        call.responder->resolve(json{{"after", delay.count()}});
      });
    }
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < delays.size(); ++i) {
      std::this_thread::sleep_until(started + delays[i]);
      expect_answer(tag("late", i), json{{"after", delays[i].count()}});
      if (!interleaved) continue;
      // Right after each late answer: one command run on the GTK thread, one as a task.
      ASSERT_TRUE(window.eval(invoke_and_report(server, tag("now", i), "echo", json{{"i", i}})));
      ASSERT_TRUE(
          window.eval(invoke_and_report(server, tag("task", i), "echo_in_task", json{{"i", i}})));
      expect_answer(tag("now", i), json{{"i", i}});
      expect_answer(tag("task", i), json{{"i", i}});
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Calls, LateAnswers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "InterleavedWithOtherCalls" : "Alone";
                         });

// Kills the web process of the window, the only web view of the test, as the system would.
void kill_web_process() {
  const auto pids = testing::web_processes();
  ASSERT_EQ(pids.size(), 1u) << "expected the web process of the one window";
  ASSERT_EQ(::kill(pids.front(), SIGKILL), 0);
}

std::size_t loads_of(const PageLoads& loads, const std::string& ending) {
  return std::ranges::count_if(loads.urls(),
                               [&](const auto& url) { return url.ends_with(ending); });
}

// The page a lost web process showed comes back, and calls it made are not answered into the
// page that replaces it. A process that ends again at once is replaced after a pause.
TEST_F(Bridge, ALostWebProcessBringsItsPageBackWithoutItsCalls) {
  veyla::testing::LogCapture log;
  server.page("/page.html", kPage);
  server.page("/next.html", kPage);
  run_with({}, [&](App&, Window& window) {
    const auto next = server.origin() + "/next.html";
    ASSERT_TRUE(window.navigate(*Url::parse(next)));
    ASSERT_TRUE(loads.wait_for("/next.html"));
    ASSERT_TRUE(window.eval(invoke_and_report(server, "lost", "late", json::object())));
    auto lost = commands.next_late();
    ASSERT_TRUE(lost);

    kill_web_process();
    ASSERT_TRUE(wait_until([&] { return loads_of(loads, "/next.html") == 2; }))
        << "the lost page did not come back";
    std::thread([&] { lost->responder->resolve("for a page that has gone"); }).join();
    ASSERT_TRUE(window.eval(invoke_and_report(server, "back", "echo_in_task", json{{"n", 1}})));
    auto back = server.wait_for_tag("back");
    ASSERT_TRUE(back) << "the page that came back got no answer";
    EXPECT_EQ((*back)["value"], (json{{"n", 1}}));
    for (const auto& report : server.reports()) EXPECT_NE(report.value("tag", ""), "lost");

    kill_web_process();
    ASSERT_TRUE(wait_until([&] { return loads_of(loads, "/next.html") == 3; }))
        << "the page did not come back after its process ended again";
    const auto again = "the web process of window main crashed; loading " + next + " again";
    EXPECT_EQ(std::ranges::count(log.lines(), again), 1);
    EXPECT_EQ(std::ranges::count(log.lines(), again + " in 1000 ms"), 1);
  });
}

// A lost page whose site does not answer any more gives way to the window's first page.
TEST_F(Bridge, ALostPageThatCannotBeReachedGivesWayToTheFirstPage) {
  server.page("/page.html", kPage);
  std::atomic<bool> reachable = true;
  server.route("/gone.html", [&](const auto&) {
    return reachable ? std::optional<testing::HttpResponse>({.body = kPage}) : std::nullopt;
  });
  run_with({}, [&](App&, Window& window) {
    ASSERT_TRUE(window.navigate(*Url::parse(server.origin() + "/gone.html")));
    ASSERT_TRUE(loads.wait_for("/gone.html"));
    reachable = false;

    kill_web_process();
    ASSERT_TRUE(wait_until([&] { return loads_of(loads, "/page.html") == 2; }))
        << "the first page did not come back";
    EXPECT_EQ(server.requests_for("/gone.html").size(), 2u);
    EXPECT_EQ(loads_of(loads, "/gone.html"), 1u);
  });
}

// invoke_and_report with the command's name and arguments written as script expressions, for
// values that JSON cannot carry.
std::string invoke_with_expressions(const HttpServer& server, const std::string& tag,
                                    const std::string& name, const std::string& args) {
  const json name_mark = "(the name)";
  const json args_mark = "(the arguments)";
  auto script = invoke_and_report(server, tag, name_mark, args_mark);
  for (const auto& [mark, expression] :
       {std::pair{name_mark.dump(), name}, {args_mark.dump(), args}}) {
    script.replace(script.find(mark), mark.size(), expression);
  }
  return script;
}

// JSON.stringify writes a lone surrogate as an escape that JSON readers refuse, and arguments may
// nest deeper than the reader takes: such a call still gets its answer.
TEST_F(Bridge, ACallThatCannotBeReadIsRejectedForItsPage) {
  server.page("/page.html", kPage);
  const std::string not_json =
      "it is not valid JSON (its texts must be valid Unicode, without lone surrogates)";
  struct Case {
    std::string tag;
    std::string name;  // script expressions
    std::string args;
    json expected;
  };
  const std::vector<Case> cases = {
      {"lone surrogate in an argument", "'echo'", "{ s: 'a\\ud800b' }",
       refused("cannot read the call of echo: " + not_json)},
      {"lone surrogate in the name", "'echo\\udc00'", "{}",
       refused("cannot read the call: " + not_json)},
      {"arguments nested too deep", "'echo'", "JSON.parse('['.repeat(200) + ']'.repeat(200))",
       refused("cannot read the call of echo: it nests deeper than 128 levels")},
      {"arguments nested as deep as they may", "'echo'",
       "JSON.parse('['.repeat(127) + ']'.repeat(127))",
       answered(json::parse(std::string(127, '[') + std::string(127, ']')))},
  };
  run_with({}, [&](App&, Window& window) {
    for (const auto& c : cases) {
      ASSERT_TRUE(window.eval(invoke_with_expressions(server, c.tag, c.name, c.args)));
    }
    for (const auto& c : cases) {
      auto report = server.wait_for_tag(c.tag);
      ASSERT_TRUE(report) << c.tag;
      report->erase("tag");
      EXPECT_EQ(*report, c.expected) << c.tag;
    }
  });
}

// A call whose event never reaches the bridge (the page swallowed it) would wait forever.
TEST_F(Bridge, ACallThatNeverReachesTheBridgeIsRejectedByThePageScript) {
  server.page("/page.html",
              "<script>window.addEventListener('veyla:call', function (event) {"
              "  event.stopImmediatePropagation(); }, true);</script><p>a page</p>");
  run_with({}, [&](App&, Window& window) {
    ASSERT_TRUE(window.eval(invoke_and_report(server, "swallowed", "echo", json::object())));
    auto report = server.wait_for_tag("swallowed");
    ASSERT_TRUE(report) << "the page did not report its call";
    report->erase("tag");
    EXPECT_EQ(*report, refused("the call did not reach the desktop bridge"));
    EXPECT_TRUE(commands.seen().empty());
  });
}

// Posts, through the bridge's own world of the page the window shows, the message with which the
// bridge of the page `sender` sent a call: as it arrives when the window has moved on since.
void replay_call(App& app, const std::string& sender, std::uint64_t id, const std::string& name) {
  const json call{{"id", id}, {"name", name}, {"args", json::object()}};
  const json message = sender + "\n" + call.dump();
  const std::string script = std::string("window.webkit.messageHandlers.") + kBridgeHandler +
                             ".postMessage(" + message.dump() + ");";
  on_gtk_thread(app, [&] {
    auto window = std::dynamic_pointer_cast<GtkWebWindow>(app.window("main"));
    auto* view = find_child(GTK_WIDGET(window->gtk_window()), WEBKIT_TYPE_WEB_VIEW);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, kBridgeWorld,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

// The access check must not depend on when a call is handled: one made just before the window
// moved to another origin may be handled only after the next page committed. It is judged by the
// page that made it, which has gone: refused, and never run with the rights of the page shown.
TEST_F(Bridge, CallsOfAPageThatHasGoneAreNeverJudgedByTheNextPage) {
  veyla::testing::LogCapture log;
  server.page("/leaving.html", kPage);
  server.page("/arrived.html", kPage);
  run_with({.path = "/leaving.html"}, [&](App& app, Window& window) {
    const auto leaving = server.origin() + "/leaving.html";
    const auto arrived = "http://localhost:" + std::to_string(server.port()) + "/arrived.html";
    ASSERT_TRUE(window.navigate(*Url::parse(arrived)));
    ASSERT_TRUE(loads.wait_for(arrived));

    replay_call(app, leaving, 1, "second_origin_only");
    replay_call(app, leaving, 2, "either_origin");
    // The page shown now calls after them, and is served: the calls before it have been handled.
    ASSERT_TRUE(window.eval(invoke_and_report(server, "shown", "either_origin", json::object())));
    auto shown = server.wait_for_tag("shown");
    ASSERT_TRUE(shown) << "the page shown did not report its call";
    EXPECT_EQ((*shown)["value"], "ran");
    EXPECT_EQ(commands.seen(), std::vector<std::string>{"either_origin"});
    EXPECT_EQ(std::ranges::count(log.lines(),
                                 "refused a page call: the page that made the call has gone"),
              2);
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
