/*
 * Drives engine_api through the shell's kestrow_api command against a fake engine. It checks which
 * paths pass, how bodies map to GET or POST, and when the cached status in Ctl changes.
 */
#include "kestrow/engine_api.hpp"

#include <gtest/gtest.h>

#include "tests/support/engine_room.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;

// Pages reach the engine through the page command, as the shell delivers it.
class EngineApi : public testing::EngineRoom {
 protected:
  void SetUp() override { engine.start(); }
};

// Matching is exact: a query, another case, a trailing or missing slash, an empty path or an
// unlisted path are all refused before any connection is made.
TEST_F(EngineApi, OnlyListedPathsAreRelayed) {
  for (const std::string path :
       {"/api/quit", "/api/status?x=1", "/API/STATUS", "/api/status/", "api/status", ""}) {
    auto answer = call("kestrow_api", {{"path", path}, {"body", {{"a", 1}}}});
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(), path + " isn't allowed through the app");
  }
  EXPECT_TRUE(engine.requests().empty());
}

TEST_F(EngineApi, ReadingPathsGetWithoutBodyOthersPostThePagesBody) {
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/status"}, {"body", {{"ignored", true}}}}));
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/devices"}}));
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/record"}}));
  // A null body is sent as {} just as an absent one is, as the Content-Length 2 checks below show.
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/record"}, {"body", nullptr}}));
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/settings"}, {"body", {{"b", 2}, {"a", " "}}}}));
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/theme"}, {"body", "dark"}}));

  // Each relayed request is followed by the status refresh.
  EXPECT_EQ(engine.request_lines(),
            (std::vector<std::string>{"GET /api/status", "GET /api/status", "GET /api/devices",
                                      "GET /api/status", "POST /api/record", "GET /api/status",
                                      "POST /api/record", "GET /api/status", "POST /api/settings",
                                      "GET /api/status", "POST /api/theme", "GET /api/status"}));
  // Even indices are the relayed requests and odd ones their status refreshes, so requests[0] is
  // the first GET, sent with an empty body.
  const auto requests = engine.requests();
  EXPECT_NE(requests[0].find("Content-Length: 0\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(requests[0].ends_with("\r\n\r\n"));
  EXPECT_TRUE(requests[4].ends_with("Content-Length: 2\r\n\r\n{}"));
  EXPECT_TRUE(requests[6].ends_with("Content-Length: 2\r\n\r\n{}"));
  // Keys go out sorted and compact, so a body built as b then a arrives with a first.
  EXPECT_TRUE(requests[8].ends_with("\r\n\r\n{\"a\":\" \",\"b\":2}"));
  EXPECT_TRUE(requests[10].ends_with("Content-Length: 6\r\n\r\n\"dark\""));
}

// A 409 with JSON still counts as success; the page gets the engine's error value as data.
TEST_F(EngineApi, TheEnginesValueGoesToThePageWhateverItsStatusCode) {
  engine.reply_json("POST", "/api/pair", {{"error", "code expired"}}, 409);
  auto answer = call("kestrow_api", {{"path", "/api/pair"}, {"body", {{"code", "1234"}}}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, json({{"error", "code expired"}}));
}

// The refresh follows any answered relay; it writes status but leaves running false.
TEST_F(EngineApi, RefreshesTheCachedStatusEvenWhileMarkedNotRunning) {
  engine.reply_json("GET", "/api/status", {{"paired", true}});
  ASSERT_TRUE(call("kestrow_api", {{"path", "/api/unpair"}}));
  auto state = ctl->lock();
  EXPECT_EQ(state->status, json({{"paired", true}}));
  EXPECT_FALSE(state->running);
}

TEST_F(EngineApi, AFailedRelayIsReturnedAndLeavesTheStatusAlone) {
  ctl->lock()->status = json{{"old", true}};
  engine.kill();
  auto answer = call("kestrow_api", {{"path", "/api/record"}, {"body", {{"action", "start"}}}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "engine not reachable: Connection refused");
  EXPECT_EQ(ctl->lock()->status, json({{"old", true}}));
}

// A missing or non-numbered-string path is refused by the shell, naming the command, with no
// request sent.
TEST_F(EngineApi, TheShellRejectsBadArgumentsBeforeAnythingIsSent) {
  for (const json& payload : {json::object(), json{{"path", 4}}, json{{"body", {}}}}) {
    auto answer = call("kestrow_api", payload);
    ASSERT_FALSE(answer) << payload;
    EXPECT_NE(answer.error().find("kestrow_api"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(engine.requests().empty());
}

}  // namespace
}  // namespace veyla::kestrow
