// The quit guard in the real backend, whose task pool has only a few workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "kestrow/quit_guard.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "tests/support/fake_engine.hpp"

namespace veyla::kestrow {
namespace {

using shell::gtk::testing::on_gtk_thread;
using shell::gtk::testing::run_app;
using shell::gtk::testing::test_context;
using shell::gtk::testing::wait_until;

// More tasks than the pool has workers, each held until the test lets go.
void occupy_every_worker(shell::App& app, const std::shared_future<void>& released) {
  const unsigned tasks = 4 * std::max(4u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < tasks; ++i) app.spawn([released] { released.wait(); });
}

// Pages' engine relays can hold every worker for 40 s each; a quit with nothing in progress
// still ends the program at once.
TEST(QuitGuardGtk, QuitsWhileEveryWorkerIsBusy) {
  auto ctl = make_shared_guarded<Ctl>();  // the engine is off: nothing to ask before the exit
  const EngineClient nowhere{testing::free_loopback_port()};
  std::promise<void> release;
  const auto released = release.get_future().share();
  std::atomic<bool> exit_requested{false};
  run_app(
      {}, test_context(),
      [&](shell::App& app) {
        occupy_every_worker(app, released);
        on_gtk_thread(app, [&] { quit_guard(app, ctl, nowhere); });
        EXPECT_TRUE(wait_until([&] { return exit_requested.load(); }, std::chrono::seconds(10)));
        release.set_value();
      },
      [&](shell::App&, shell::RunEvent& event) {
        if (auto* request = std::get_if<shell::ExitRequest>(&event);
            request && request->code == 0) {
          exit_requested = true;
        }
      });
}

}  // namespace
}  // namespace veyla::kestrow
