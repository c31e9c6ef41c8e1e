/*
 * Tests exit_goes_ahead's rule table, WindowRegistry's label and last-window rules, and the fake
 * application's deferred exit request after its last window is destroyed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shell/exit_request.hpp"
#include "shell/window_registry.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::shell {
namespace {

TEST(ExitRequest, TheProgramMayHoldBackAnyExitButARestart) {
  auto app = testing::make_fake_app();
  struct Case {
    std::optional<int> code;
    bool program_prevents;
    bool goes_ahead;
  } cases[] = {
      {std::nullopt, false, true},
      {std::nullopt, true, false},
      {0, true, false},
      {3, false, true},
      {kRestartExitCode, true, true},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<int>> asked;
    const RunEventHandler handler = [&](App&, RunEvent& event) {
      auto& request = std::get<ExitRequest>(event);
      asked.push_back(request.code);
      request.prevent = c.program_prevents;
    };
    // Each case also checks that the handler was asked once, with the same code.
    EXPECT_EQ(exit_goes_ahead(*app, handler, c.code), c.goes_ahead) << c.code.value_or(-1);
    EXPECT_EQ(asked, std::vector{c.code});
  }
  EXPECT_TRUE(exit_goes_ahead(*app, nullptr, std::nullopt)) << "no program to ask";
}

// A window with nothing but a label.
struct Labelled {
  std::string name;
  const std::string& label() const { return name; }
};

TEST(WindowRegistry, OneWindowPerLabelAndOnlyTheLastOneToGoEndsTheApplication) {
  WindowRegistry<Labelled> windows;
  auto main = std::make_shared<Labelled>(Labelled{"main"});
  auto media = std::make_shared<Labelled>(Labelled{"media"});
  ASSERT_TRUE(windows.add(main));
  ASSERT_TRUE(windows.add(media));
  // label_is_free reports a taken label with the same error that add returns for a duplicate.
  EXPECT_EQ(windows.label_is_free("main").error(), "a window labelled main is open already");
  EXPECT_EQ(windows.add(std::make_shared<Labelled>(Labelled{"main"})).error(),
            "a window labelled main is open already");

  // forget returns true only when the window it removes was the last one.
  EXPECT_FALSE(windows.forget(*media)) << "main is still open";
  EXPECT_TRUE(windows.label_is_free("media"));
  const Labelled stale{"main"};  // an older window under a label now taken
  // A different object under a taken label is not forgotten, so main stays registered.
  EXPECT_FALSE(windows.forget(stale));
  EXPECT_EQ(windows.find("main"), main);
  EXPECT_TRUE(windows.forget(*main)) << "the last one";
  EXPECT_TRUE(windows.empty());
  EXPECT_FALSE(windows.forget(*main)) << "forgotten once";
}

TEST(WindowRegistry, TheFakeAsksToExitWhenItsLastWindowHasGoneUnlessOneOpenedSince) {
  auto app = testing::make_fake_app();
  std::vector<std::optional<int>> requests;
  app->run_handler = [&](App&, RunEvent& event) {
    requests.push_back(std::get<ExitRequest>(event).code);
  };
  auto first = app->build_window({.label = "main", .content = LocalPage{"index.html"}});
  ASSERT_TRUE(first);
  ASSERT_TRUE((*first)->destroy());
  // The exit request is posted, not raised on destroy; reopening main before run_posted leaves
  // nothing to ask about.
  ASSERT_TRUE(app->build_window({.label = "main", .content = LocalPage{"index.html"}}));
  app->run_posted();
  EXPECT_TRUE(requests.empty()) << "a window opened before the request was raised";

  // Destroying the last window with none reopened raises one request with no code, meaning the
  // last window closed.
  ASSERT_TRUE(app->window("main")->destroy());
  app->run_posted();
  EXPECT_EQ(requests, std::vector<std::optional<int>>{std::nullopt});
}

}  // namespace
}  // namespace veyla::shell
