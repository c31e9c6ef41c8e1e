/*
 * Runs the periodic pull of the site's notifications on a worker thread. run_notify_pull builds a
 * NotifyPuller, waits the first-pass delay, then ticks once per period until stopped. A tick gets
 * the main window's session cookie, sends the feed request and filters the items through the seen
 * set. Each new item is posted to the event loop to be shown, and the set is trimmed after every
 * pass.
 */
#include "notify/notify_pull.hpp"

#include "common/log.hpp"
#include "notify/notifications.hpp"
#include "notify/session_cookie.hpp"
#include "platform/worker_thread.hpp"
#include "site/site_urls.hpp"

namespace veyla::notify {

std::expected<NotifyPuller, std::string> NotifyPuller::create(shell::AppHandle app,
                                                              FeedSettings feed) {
  // One client serves every pass. If it cannot be made, the error goes back for run_notify_pull to
  // log.
  auto client = platform::HttpClient::create(feed_user_agent(feed.version));
  if (!client) return std::unexpected(client.error());
  return NotifyPuller(std::move(app), std::move(feed), std::move(*client));
}

NotifyPuller::NotifyPuller(shell::AppHandle app, FeedSettings feed, platform::HttpClient client)
    : app_(std::move(app)), feed_(std::move(feed)), client_(std::move(client)) {}

void NotifyPuller::tick(const std::stop_token& stop) {
  pass(stop);
  // end_pass also runs after a pass that returned early, so a set past its limit is still cleared.
  seen_.end_pass();
}

void NotifyPuller::pass(const std::stop_token& stop) {
  const auto session = session_cookie(app_, feed_.site, stop);
  // No main window, no cookie, a failing store or a stop all end the pass quietly, before any
  // request.
  if (!session) return;
  const auto request = feed_request(feed_, *session);
  auto reply = client_.send(request, stop);
  if (!reply && stop.stop_requested()) return;  // the program is ending, not the site failing
  // A transport failure and a refused status or body become one error string, logged the same way.
  auto items = reply ? feed_items(request, *reply) : std::unexpected(reply.error());
  if (!items) {
    log::line("notify", "pull failed: " + items.error());
    return;
  }

  std::vector<NotifyItem> fresh;
  for (auto& item : *items) {
    // Remembered before it is shown: a notification that fails to show is not tried again.
    if (seen_.add(item.id)) fresh.push_back(std::move(item));
  }
  if (fresh.empty()) return;
  // Shown from the event loop, in order: the notification service is asked there without
  // waiting, so neither this worker nor the program's end waits for it.
  app_.with([&fresh](shell::App& running) {
    for (auto& item : fresh) {
      // Each item is moved into its own task, so the task owns its texts when it later runs on the
      // event loop.
      running.post([&running, item = std::move(item)] {
        show_notification(running, item.title, item.body, item.path);
      });
    }
  });
}

void run_notify_pull(shell::AppHandle app, Clock& clock, FeedSettings feed,
                     const std::stop_token& stop) {
  auto puller = NotifyPuller::create(std::move(app), std::move(feed));
  if (!puller) {
    log::line("notify", "no http client: " + puller.error());
    return;
  }
  // A stop during this sleep is caught by the loop condition, so no pass follows it.
  clock.sleep_for(kFirstPassDelay, stop);
  while (!stop.stop_requested()) {
    puller->tick(stop);
    clock.sleep_for(kPassPeriod, stop);
  }
}

std::expected<void, std::string> NotifyPullThread::start(shell::App& app, Url site,
                                                         std::chrono::milliseconds timeout) {
  FeedSettings feed{.site = std::move(site),
                    .version = app.context().package.version.to_string(),
                    .timeout = timeout};
  return thread_.start("notify-pull",
                       [handle = app.handle(), &clock = app.clock(), feed = std::move(feed)](
                           std::stop_token stop) { run_notify_pull(handle, clock, feed, stop); });
}

void NotifyPullThread::stop() { thread_.stop(); }

void spawn_notify_pull(shell::App& app, NotifyPullThread& thread) {
  (void)thread.start(app, site::site_base_url());
}

}  // namespace veyla::notify
