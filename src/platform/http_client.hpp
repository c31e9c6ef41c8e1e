#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace veyla::platform {

struct HttpRequest {
  enum class Method { get, post };
  Method method = Method::get;
  std::string url;  // https only
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with a POST, which may leave it empty; a GET sends none
  // The whole exchange, from connecting to the reply's last byte.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // A longer reply body is an error, refused before it is read to the end.
  std::size_t max_reply_bytes = std::size_t{1} << 20;
};

// "POST https://…": what was asked, as error texts name it.
std::string describe(const HttpRequest& request);

struct HttpReply {
  long status = 0;
  std::string body;
};

// A blocking HTTPS client. TLS is always verified, against the system's certificate store and,
// where set, the certificates that SSL_CERT_FILE and SSL_CERT_DIR name (read when the client is
// made). Redirects to https are followed, ten at most; a cookie header goes to the first host
// only. Open connections are kept for the next request. One request runs at a time: concurrent
// sends wait for each other.
class HttpClient {
 public:
  // Every request carries the user agent. Fails when libcurl cannot start or a certificate
  // variable names something that is not there.
  static std::expected<HttpClient, std::string> create(const std::string& user_agent);

  HttpClient(HttpClient&& other) noexcept;
  HttpClient& operator=(HttpClient&& other) noexcept;
  ~HttpClient();

  // Every status is a reply. The error names the request and says what failed: the transport
  // (TLS included), the time-out, a reply body over the bound, or a stop request, which ends the
  // exchange at once.
  std::expected<HttpReply, std::string> send(const HttpRequest& request,
                                             const std::stop_token& stop = {});

 private:
  struct Handles;
  explicit HttpClient(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace veyla::platform
