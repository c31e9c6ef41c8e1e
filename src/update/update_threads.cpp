/*
 * Starts detached named threads, and builds an updater through the application handle.
 */
#include "update/update_threads.hpp"

#include <stop_token>
#include <utility>

#include "platform/worker_thread.hpp"
#include "shell/app.hpp"

namespace veyla::update {

std::expected<void, std::string> start_one_off_thread(std::string name,
                                                      std::function<void()> body) {
  auto thread = platform::start_named_thread(std::move(name),
                                             [body = std::move(body)](std::stop_token) { body(); });
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return {};
}

std::expected<std::unique_ptr<shell::Updater>, std::string> build_updater(
    const shell::AppHandle& app) {
  // This preset error is returned when app.with does not run the callback, as when the application
  // has ended.
  std::expected<std::unique_ptr<shell::Updater>, std::string> updater =
      std::unexpected("the program is ending");
  app.with([&updater](shell::App& running) { updater = running.build_updater(); });
  return updater;
}

}  // namespace veyla::update
