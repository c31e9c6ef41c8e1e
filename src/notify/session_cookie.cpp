#include "notify/session_cookie.hpp"

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/app.hpp"

namespace veyla::notify {

namespace {

constexpr std::string_view kSessionCookie = "tw_session";

struct PendingCookies {
  std::mutex mutex;
  std::condition_variable_any answered;
  std::optional<std::expected<std::vector<shell::Cookie>, std::string>> answer;  // guarded
};

}  // namespace

std::optional<std::string> session_cookie(const shell::AppHandle& app, const Url& site,
                                          const std::stop_token& stop) {
  // The cookie store answers on the GTK thread, and the program's end may wait there for this
  // worker to stop. So a task of the application waits for the store, and this thread waits for
  // the task only until a stop request.
  auto pending = std::make_shared<PendingCookies>();
  bool asked = false;
  app.with([&](shell::App& running) {
    auto main = running.window("main");
    if (!main) return;
    running.spawn([main, site, pending] {
      auto answer = main->cookies_for(site);
      {
        std::lock_guard lock(pending->mutex);
        pending->answer = std::move(answer);
      }
      pending->answered.notify_all();
    });
    asked = true;
  });
  if (!asked) return std::nullopt;

  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait(lock, stop, [&] { return pending->answer.has_value(); })) {
    return std::nullopt;
  }
  if (!*pending->answer) return std::nullopt;
  for (const auto& cookie : **pending->answer) {
    if (cookie.name == kSessionCookie) return cookie.value;
  }
  return std::nullopt;
}

}  // namespace veyla::notify
