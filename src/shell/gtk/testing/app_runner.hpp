#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <type_traits>

#include "shell/builder.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::shell::gtk::testing {

// The program's own context with an application identifier of this process's own (tests run
// side by side on one session bus), and `access` as the access table when given.
AppContext test_context(std::optional<AccessTable> access = std::nullopt);

// Gives the process a temporary HOME and XDG folders, once, before GLib first reads them.
void use_temporary_home();

// Builds the application with the GTK backend and runs it on this thread. Once the loop is up,
// `driver` runs on a thread of its own; when it returns, the application is asked to exit with
// code 0 (unless it has ended already). Returns the exit code of the run.
int run_app(AppBuilder builder, const AppContext& context, std::function<void(App&)> driver,
            RunEventHandler on_run_event = {});

using veyla::testing::wait_until;

// Runs the job on the GTK thread and returns its result. From a driver thread only.
template <typename F>
auto on_gtk_thread(App& app, F job) -> decltype(job()) {
  using R = decltype(job());
  auto done = std::make_shared<std::promise<R>>();
  auto result = done->get_future();
  app.post([done, job = std::move(job)]() mutable {
    if constexpr (std::is_void_v<R>) {
      job();
      done->set_value();
    } else {
      done->set_value(job());
    }
  });
  return result.get();
}

}  // namespace veyla::shell::gtk::testing
