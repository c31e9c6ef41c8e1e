/*
 * Tests engine_call against a fake engine on its own port. It covers how reply bytes become a
 * value or an error text, the exact request bytes written, the reply size cap, and the connect and
 * read deadlines.
 */
#include "kestrow/engine_client.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_engine.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;
using std::chrono::seconds;

class EngineCall : public ::testing::Test {
 protected:
  void SetUp() override { engine.start(); }
  EngineOutcome status() {
    return engine_call(client, "GET", "/api/status", std::nullopt, seconds(4));
  }

  testing::FakeEngine engine;
  EngineClient client{engine.port()};
};

// A well-formed head with a code from 1 to 65535 yields the body's JSON whatever the code. A body
// that isn't exactly one JSON value yields an object naming the code. A bad head or code gives the
// bad-reply error.
TEST_F(EngineCall, RepliesAreTakenByTheirBodyNotTheirStatus) {
  const std::string bad = "engine sent a bad reply";
  struct Case {
    std::string name;
    std::string reply;
    std::variant<json, std::string> outcome;  // the value, or the error text
    // Passed to set_chunk; every case but "many packets" leaves it 0.
    std::size_t chunk = 0;
  } cases[] = {
      {"404 with JSON", "HTTP/1.0 404 Not Found\r\n\r\n{\"error\":\"nope\"}",
       json{{"error", "nope"}}},
      {"200 empty", "HTTP/1.0 200 OK\r\n\r\n", json{{"error", "engine replied 200 without JSON"}}},
      {"not JSON", "HTTP/1.1 503 Busy\r\nX: y\r\n\r\nbusy",
       json{{"error", "engine replied 503 without JSON"}}},
      {"text after the value", "HTTP/1.0 200 OK\r\n\r\n{} {}",
       json{{"error", "engine replied 200 without JSON"}}},
      {"byte-order mark", "HTTP/1.0 200 OK\r\n\r\n\xEF\xBB\xBF{}",
       json{{"error", "engine replied 200 without JSON"}}},
      {"nested too deep to copy",
       "HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, '[') + std::string(100000, ']'),
       json{{"error", "engine replied 200 without JSON"}}},
      {"code 0", "HTTP/1.0 0 OK\r\n\r\n{}", bad},
      {"code abc", "HTTP/1.0 abc OK\r\n\r\n{}", bad},
      {"code 70000", "HTTP/1.0 70000 OK\r\n\r\n{}", bad},
      {"code 65536", "HTTP/1.0 65536 OK\r\n\r\n{}", bad},
      {"code -1", "HTTP/1.0 -1 OK\r\n\r\n{}", bad},
      {"code ++1", "HTTP/1.0 ++1 OK\r\n\r\n{}", bad},
      {"code +", "HTTP/1.0 + OK\r\n\r\n{}", bad},
      {"code +65535", "HTTP/1.0 +65535\r\n\r\n[1]", json::array({1})},
      {"code 007", "HTTP/1.0 007 OK\r\n\r\n7", json(7)},
      {"single-piece head", "HTTP/1.0\r\n\r\n{}", bad},
      {"no blank line", "HTTP/1.0 200 OK\r\n{}", bad},
      {"nothing at all", "", bad},
      {"code after Unicode blanks", "\u3000HTTP/1.0\u00a0\u2003201\tOK\r\n\r\ntrue", json(true)},
      {"invalid UTF-8", "HTTP/1.0 200 O\xffK\r\n\r\n[\"a\xffz\", \"\xe2\x82\"]",
       json::array({"a\uFFFDz", "\uFFFD"})},
      {"body between blanks", "HTTP/1.0 200 OK\r\n\r\n \r\n\u00a0{\"a\": 1}\u3000\n",
       json{{"a", 1}}},
      {"many packets",
       "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"paired\": true}",
       json{{"paired", true}}, 3},
  };
  // One fake engine serves all cases; each iteration replaces the status reply before calling.
  for (const auto& c : cases) {
    engine.reply("GET", "/api/status", c.reply);
    engine.set_chunk(c.chunk);
    const auto outcome = status();
    if (const auto* value = std::get_if<json>(&c.outcome)) {
      ASSERT_TRUE(outcome) << c.name << ": " << outcome.error();
      EXPECT_EQ(*outcome, *value) << c.name;
    } else {
      ASSERT_FALSE(outcome) << c.name << ": " << outcome->dump();
      EXPECT_EQ(outcome.error(), std::get<std::string>(c.outcome)) << c.name;
    }
  }
}

// GET carries Content-Length 0 and no body. The POST body is compact with sorted keys, and its 23
// bytes count the two UTF-8 bytes of the accented letter.
TEST_F(EngineCall, WritesTheRequestExactly) {
  ASSERT_TRUE(status());
  const std::string port = std::to_string(engine.port());
  ASSERT_TRUE(engine_call(client, "POST", "/api/settings",
                          json{{"b", "\u00e9"}, {"a", json::array({1, nullptr})}}, seconds(4)));
  EXPECT_EQ(engine.requests(),
            (std::vector<std::string>{
                "GET /api/status HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                    "\r\nConnection: close\r\nX-Kestrow: 1\r\nContent-Type: application/json\r\n"
                    "Content-Length: 0\r\n\r\n",
                "POST /api/settings HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                    "\r\nConnection: close\r\nX-Kestrow: 1\r\nContent-Type: application/json\r\n"
                    "Content-Length: 23\r\n\r\n{\"a\":[1,null],\"b\":\"\u00e9\"}"}));
}

// The quoted body alone is 64 MiB plus two bytes, past the 67108864-byte cap, so reading stops
// with the size error and nothing is parsed.
TEST_F(EngineCall, AHugeReplyIsRefused) {
  engine.reply("GET", "/api/status",
               "HTTP/1.0 200 OK\r\n\r\n\"" + std::string(64 * 1024 * 1024, 'x') + "\"");
  // Reading and sending that much may take the stand-in a while on a busy machine.
  const auto outcome = engine_call(client, "GET", "/api/status", std::nullopt, seconds(60));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "engine read failed: the reply is larger than 67108864 bytes");
}

// The request is received but never answered, so the 1 s read deadline ends the call; the elapsed
// check shows it waited the full second.
TEST_F(EngineCall, APeerThatNeverAnswersTimesOut) {
  engine.set_hang(true);
  const auto began = std::chrono::steady_clock::now();
  const auto outcome = engine_call(client, "GET", "/api/status", std::nullopt, seconds(1));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "engine read failed: Connection timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - began, seconds(1));
  // Exactly one request line shows the request was sent once and not retried.
  EXPECT_EQ(engine.request_lines(), std::vector<std::string>{"GET /api/status"});
}

// Bytes that come often enough for every single receive still meet the reply's deadline.
TEST_F(EngineCall, AReplyTricklingInEndsAtItsDeadline) {
  engine.set_trickle("GET", "/api/status", std::chrono::milliseconds(200));
  const auto began = std::chrono::steady_clock::now();
  const auto outcome = engine_call(client, "GET", "/api/status", std::nullopt, seconds(1));
  // On an unexpected success the message prints the value that came back.
  ASSERT_FALSE(outcome) << outcome->dump();
  EXPECT_EQ(outcome.error(), "engine read failed: Connection timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - began, seconds(1));
  EXPECT_TRUE(engine.wait_for_trickle());
}

// A port with no listener makes the connect fail with the refused text, prefixed as unreachable.
TEST(EngineCallWithoutEngine, NothingListening) {
  const EngineClient client(testing::free_loopback_port());
  const auto outcome = engine_call(client, "GET", "/api/status", std::nullopt, seconds(4));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "engine not reachable: Connection refused");
}

}  // namespace
}  // namespace veyla::kestrow
