#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/url.hpp"
#include "notify/notify_item.hpp"
#include "platform/http_client.hpp"

namespace veyla::notify {

inline constexpr std::chrono::seconds kFeedTimeout{20};
// Far above any list of notifications the site keeps for one user.
inline constexpr std::size_t kMaxFeedBytes = std::size_t{2} << 20;

// Where the feed is and what the program tells it about itself.
struct FeedSettings {
  Url site;             // the site's base URL
  std::string version;  // the running program's version
  std::chrono::milliseconds timeout = kFeedTimeout;
};

// "TolvarenVeyla/<version>".
std::string feed_user_agent(std::string_view version);

// POST "/app/notify/pull" on the site with an empty body, signed in with the session cookie's
// value.
platform::HttpRequest feed_request(const FeedSettings& feed, std::string_view session);

// The reply's items. A status from 400 to 599 or a body that is not JSON is an error that names
// the request.
std::expected<std::vector<NotifyItem>, std::string> feed_items(const platform::HttpRequest& request,
                                                               const platform::HttpReply& reply);

}  // namespace veyla::notify
