/*
 * Builds the POST to the site's notification feed and turns its reply into items. feed_request
 * joins the fixed path onto the configured site and signs the request with the session cookie and
 * the version header. feed_items refuses 4xx and 5xx statuses, then hands the body to
 * read_notify_items. Each error names the request.
 */
#include "notify/notify_feed.hpp"

namespace veyla::notify {

namespace {

constexpr std::string_view kFeedPath = "/app/notify/pull";

}  // namespace

std::string feed_user_agent(std::string_view version) {
  return "TolvarenVeyla/" + std::string(version);
}

platform::HttpRequest feed_request(const FeedSettings& feed, std::string_view session) {
  const auto url = feed.site.join(kFeedPath);
  return {
      .method = platform::HttpRequest::Method::post,
      .url = url ? url->serialize() : "",  // no URL: the client reports the failure
      .headers = {{"cookie", "tw_session=" + std::string(session)}, {"x-tw-desktop", feed.version}},
      .timeout = feed.timeout,
      .max_reply_bytes = kMaxFeedBytes};
}

std::expected<std::vector<NotifyItem>, std::string> feed_items(const platform::HttpRequest& request,
                                                               const platform::HttpReply& reply) {
  const std::string status = std::to_string(reply.status);
  // Every other status goes on to the body check, so a 204 with no body ends as the not-JSON error
  // instead of an empty list.
  if (reply.status >= 400 && reply.status <= 599) {
    return std::unexpected(describe(request) + " answered with status " + status);
  }
  auto items = read_notify_items(reply.body);
  if (!items) {
    return std::unexpected(describe(request) + " answered with status " + status +
                           " and a body that is not JSON");
  }
  return std::move(*items);
}

}  // namespace veyla::notify
