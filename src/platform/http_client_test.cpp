/*
 * Exercises HttpClient against a local HTTPS test server that replies as scripted and records the
 * requests it saw. The fixture builds the server first, then points SSL_CERT_FILE at its authority
 * file and clears SSL_CERT_DIR. Members are built in declaration order, so both variables are set
 * before any client reads them in create. Tests that need other trust set their own variables
 * before calling client(), because trust is read only at that moment.
 */
#include "platform/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "common/files.hpp"
#include "platform/child_process.hpp"
#include "tests/support/https_test_server.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::platform {
namespace {

using ::testing::HasSubstr;
using testing::HttpsTestServer;
using testing::ScopedVariable;
using testing::ScriptedReply;
using ::testing::StartsWith;
using Method = HttpRequest::Method;

constexpr const char* kUserAgent = "VeylaTest/1.0";

class HttpClientTest : public ::testing::Test {
 protected:
  // Makes a client under whatever variables are in effect at this moment.
  HttpClient client() {
    auto made = HttpClient::create(kUserAgent);
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
  }
  HttpRequest get(const std::string& path) { return {.url = server.url(path)}; }

  HttpsTestServer server;
  ScopedVariable trust{"SSL_CERT_FILE", server.ca_file().string()};
  ScopedVariable no_folder{"SSL_CERT_DIR", std::nullopt};
};

// The empty x-empty value checks the "name;" form that header_list uses for an empty value.
TEST_F(HttpClientTest, PostsTheHeadersAndTheBody) {
  server.reply("/things", {.status = 201, .body = "made"});
  auto http = client();
  auto reply = http.send({.method = Method::post,
                          .url = server.url("/things?x=1"),
                          .headers = {{"x-one", "1"}, {"x-empty", ""}},
                          .body = "a=1&b=2"});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, "made");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/things?x=1");
  EXPECT_EQ(seen[0].header("user-agent"), kUserAgent);
  EXPECT_EQ(seen[0].header("x-one"), "1");
  EXPECT_EQ(seen[0].header("x-empty"), "");
  EXPECT_EQ(seen[0].body, "a=1&b=2");
}

// The GET after a POST on the same client checks that no POST setting lingers on the shared
// handle: the GET must send no content-length.
TEST_F(HttpClientTest, PostsAnEmptyBodyAndGetsWithNone) {
  auto http = client();
  ASSERT_TRUE(http.send({.method = Method::post, .url = server.url("/empty")}));
  ASSERT_TRUE(http.send(get("/plain")));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-length"), "0");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].header("content-length"), std::nullopt);
}

// One client serves every case, so the same handle is reused across replies of different status,
// including a 204 with an empty body.
TEST_F(HttpClientTest, EveryStatusIsAReply) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "{\"a\":1}"}, {204, ""}, {404, "not here"}, {503, "later"}};
  auto http = client();
  for (const auto& c : cases) {
    server.reply("/status", {.status = c.status, .body = c.body});
    auto reply = http.send(get("/status"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body) << c.status;
  }
}

TEST_F(HttpClientTest, KeepsABinaryBodyWhole) {
  // Builds 1024 bytes holding each byte value four times, NUL among them, so a body cut at a zero
  // byte or altered anywhere would not compare equal.
  std::string package;
  for (int round = 0; round < 4; ++round) {
    for (int byte = 0; byte < 256; ++byte) package += static_cast<char>(byte);
  }
  server.reply("/package.tar.gz", {.body = package});
  auto request = get("/package.tar.gz");
  request.headers = {{"Accept", "application/octet-stream"}};
  auto reply = client().send(request);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, package);
  EXPECT_EQ(server.requests().at(0).header("accept"), "application/octet-stream");
}

// The cases sit on either side of a 64-byte bound: 64 bytes are accepted and 65 refused, both with
// a length and when read until close.
TEST_F(HttpClientTest, RefusesAReplyLongerThanTheBound) {
  // With a length the reply is refused from its head; without one, while it is being read.
  struct Case {
    bool close_delimited;
    std::size_t length;
    bool accepted;
  } cases[] = {{false, 64, true}, {false, 65, false}, {true, 64, true}, {true, 65, false}};
  auto http = client();
  for (const auto& c : cases) {
    const std::string body(c.length, 'x');
    server.reply("/big", {.body = body, .close_delimited = c.close_delimited});
    auto request = get("/big");
    request.max_reply_bytes = 64;
    auto reply = http.send(request);
    SCOPED_TRACE(::testing::Message()
                 << c.length << (c.close_delimited ? " without" : " with") << " a length");
    if (c.accepted) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->body, body);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(),
                "GET " + server.url("/big") + " failed: the reply is longer than 64 bytes");
    }
  }
}

// The 300 ms limit covers the whole exchange with a server that never replies. The words "timed
// out" come from libcurl's message.
TEST_F(HttpClientTest, ATimeOutEndsAHangingExchange) {
  server.reply("/hang", {.hang = true});
  auto http = client();
  auto reply = http.send({.method = Method::post,
                          .url = server.url("/hang"),
                          .timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error(), StartsWith("POST " + server.url("/hang") + " failed: "));
  EXPECT_THAT(reply.error(), HasSubstr("timed out"));

  // The client carries on after a failed exchange.
  server.reply("/after", {.body = "fine"});
  // This works because perform removes the handle from the multi handle even after a failure.
  auto after = http.send(get("/after"));
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->body, "fine");
}

TEST_F(HttpClientTest, AStopRequestEndsAHangingExchange) {
  server.reply("/hang", {.hang = true});
  auto http = client();
  std::stop_source stop;
  // The send runs on another thread because it blocks until the stop arrives.
  auto outcome = std::async(std::launch::async, [&] {
    // The ten-minute time-out is far beyond the 30 s wait below, so a ready result can only come
    // from the stop.
    return http.send({.url = server.url("/hang"), .timeout = std::chrono::minutes(10)},
                     stop.get_token());
  });
  // Waiting until the server has seen the request makes the stop land during the transfer rather
  // than before it starts.
  ASSERT_TRUE(testing::wait_until([&] { return server.requests().size() == 1; }))
      << "the request did not reach the server";
  stop.request_stop();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto reply = outcome.get();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(),
            "GET " + server.url("/hang") + " failed: stopped before the reply was complete");
}

// Four refusals: a CRLF that would add a header, a bare LF, a space in the name and an empty name.
// None of them may reach the server.
TEST_F(HttpClientTest, RefusesHeadersWithLineBreaks) {
  auto http = client();
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"x-a", "1\r\nx-injected: 2"}, {"x-a", "1\n"}, {"x a", "1"}, {"", "1"}}) {
    auto request = get("/headers");
    request.headers = {{name, value}};
    auto reply = http.send(request);
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error(), HasSubstr("is not a valid header"));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, FollowsRedirectsOverHttpsOnly) {
  server.reply("/old", {.status = 302, .headers = {{"Location", "/new"}}});
  server.reply("/new", {.body = "moved"});
  // The Location points to plain http, which CURLOPT_REDIR_PROTOCOLS_STR refuses, so the last send
  // fails.
  server.reply("/to-http", {.status = 302, .headers = {{"Location", "http://127.0.0.1:1/"}}});
  auto http = client();
  auto reply = http.send(get("/old"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "moved");

  EXPECT_FALSE(http.send(get("/to-http")));
}

// A redirect to another host: the session cookie stays with the first host.
TEST_F(HttpClientTest, KeepsTheCookieFromAnotherHost) {
  HttpsTestServer elsewhere;
  testing::TempDir folder;
  // One file holds both authorities, because SSL_CERT_FILE names a single file and the client must
  // trust both servers.
  const auto both = folder.write("both.pem", read_whole_file(server.ca_file()).value_or("") +
                                                 read_whole_file(elsewhere.ca_file()).value_or(""));
  ScopedVariable trust_both("SSL_CERT_FILE", both.string());
  server.reply("/away", {.status = 307, .headers = {{"Location", elsewhere.url("/landed")}}});
  elsewhere.reply("/landed", {.body = "here"});

  // The client is made after trust_both is set, so it trusts the second server as well.
  auto http = client();
  auto reply = http.send({.url = server.url("/away"), .headers = {{"cookie", "tw_session=s3"}}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, "here");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("cookie"), "tw_session=s3");
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(elsewhere.requests()[0].header("cookie"), std::nullopt);
}

TEST_F(HttpClientTest, RefusesAPlainHttpUrl) {
  auto http = client();
  // The plain http URL uses the test server's own port, so an empty request log shows the client
  // refused it before connecting.
  auto reply = http.send({.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/"});
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error(), StartsWith("GET http://127.0.0.1:"));
  EXPECT_TRUE(server.requests().empty());
}

// TLS verification: the certificate must come from a trusted authority and name the host.
TEST_F(HttpClientTest, RefusesAnUntrustedCertificate) {
  // Clearing SSL_CERT_FILE leaves only the system's store, which does not hold the test server's
  // authority.
  ScopedVariable untrusted("SSL_CERT_FILE", std::nullopt);
  auto http = client();
  auto reply = http.send(get("/"));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error(), HasSubstr("certificate"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, RefusesACertificateForAnotherName) {
  HttpsTestServer misnamed("DNS:elsewhere.invalid");
  ScopedVariable trust_it("SSL_CERT_FILE", misnamed.ca_file().string());
  auto http = client();
  auto reply = http.send({.url = misnamed.url("/")});
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error(), HasSubstr("127.0.0.1"));
  EXPECT_TRUE(misnamed.requests().empty());
}

TEST_F(HttpClientTest, TrustsACertificateFolder) {
  testing::TempDir folder;
  std::filesystem::copy_file(server.ca_file(), folder.path() / "test-ca.pem");
  // openssl rehash adds the hash-named links that a CAPATH lookup needs to find the certificate in
  // the folder.
  auto rehash =
      ChildProcess::spawn("/usr/bin/openssl", {"rehash", folder.path().string()}, folder.path());
  ASSERT_TRUE(rehash);
  ASSERT_EQ((*rehash)->wait()->code, 0);
  ScopedVariable no_file("SSL_CERT_FILE", std::nullopt);
  ScopedVariable trust_folder("SSL_CERT_DIR", folder.path().string());

  auto reply = client().send(get("/"));
  ASSERT_TRUE(reply) << reply.error();
  // No reply is scripted for "/", and the expected status is 404. Getting any reply at all shows
  // the folder was trusted.
  EXPECT_EQ(reply->status, 404);
}

TEST_F(HttpClientTest, IsNotMadeWhenACertificateVariableNamesNothing) {
  {
    ScopedVariable missing("SSL_CERT_FILE", "/nonexistent/ca.pem");
    auto made = HttpClient::create(kUserAgent);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "SSL_CERT_FILE names /nonexistent/ca.pem, which is not a file");
  }
  ScopedVariable missing("SSL_CERT_DIR", "/nonexistent");
  auto made = HttpClient::create(kUserAgent);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "SSL_CERT_DIR names /nonexistent, which is not a folder");
}

}  // namespace
}  // namespace veyla::platform
