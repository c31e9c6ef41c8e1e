#pragma once

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>

#include "common/clock.hpp"
#include "notify/notify_feed.hpp"
#include "notify/seen_set.hpp"
#include "platform/http_client.hpp"
#include "platform/worker_thread.hpp"
#include "shell/app.hpp"

namespace veyla::notify {

inline constexpr std::chrono::seconds kFirstPassDelay{20};
inline constexpr std::chrono::seconds kPassPeriod{60};

// Pulls the site's notifications for the signed-in user and shows the new ones.
class NotifyPuller {
 public:
  // Fails with the HTTP client's error when the client cannot be made.
  static std::expected<NotifyPuller, std::string> create(shell::AppHandle app, FeedSettings feed);

  // One pass: the main window's session cookie, the feed request, then a notification for each
  // item whose id has not been seen. Quiet without a main window or a session; a failed request
  // is logged and leaves the seen ids as they were. A stop request ends the pass at once.
  void tick(const std::stop_token& stop = {});

 private:
  NotifyPuller(shell::AppHandle app, FeedSettings feed, platform::HttpClient client);
  void pass(const std::stop_token& stop);

  shell::AppHandle app_;
  FeedSettings feed_;
  platform::HttpClient client_;
  SeenSet seen_;
};

// The worker's body: the first pass after 20 s, then one every 60 s, until a stop is requested.
// Returns at once, with a log line, when the HTTP client cannot be made.
void run_notify_pull(shell::AppHandle app, Clock& clock, FeedSettings feed,
                     const std::stop_token& stop);

// The thread "notify-pull".
class NotifyPullThread {
 public:
  // The thread uses the application through its handle and sleeps on its clock, which must
  // outlive the thread. Fails with the system's description when the thread cannot be started.
  std::expected<void, std::string> start(shell::App& app, Url site,
                                         std::chrono::milliseconds timeout = kFeedTimeout);
  // Ends the loop, a pass in progress included, and waits for the thread. Safe on the GTK thread:
  // a pass never waits for it. Does nothing when the thread is not running.
  void stop();

 private:
  platform::StoppableThread thread_;
};

// Starts the worker against the program's site. A thread that cannot start is ignored.
void spawn_notify_pull(shell::App& app, NotifyPullThread& thread);

}  // namespace veyla::notify
