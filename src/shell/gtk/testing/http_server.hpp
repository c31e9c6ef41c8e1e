#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veyla::shell::gtk::testing {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string query;                           // without the "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A small HTTP/1.1 server on 127.0.0.1 and a free port, one connection per request. Pages report
// to it: a POST to "/report" carries a JSON value, kept in order of arrival.
class HttpServer {
 public:
  // Answers a route: a response, or nullopt to drop the connection unanswered (as a site that
  // cannot be reached).
  using Handler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:<port>"

  void route(const std::string& path, Handler handler);
  void page(const std::string& path, std::string html);    // a fixed HTML page
  void redirect(const std::string& path, std::string to);  // a 302 to `to`

  std::vector<HttpRequest> requests_for(const std::string& path) const;
  std::vector<nlohmann::json> reports() const;
  // The first report for which `match` holds, waiting up to the time-out for it.
  std::optional<nlohmann::json> wait_for_report(
      const std::function<bool(const nlohmann::json&)>& match,
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // The report whose "tag" member is `tag`.
  std::optional<nlohmann::json> wait_for_tag(const std::string& tag) const;

  // A script function `report(value)` that posts the value here, for pages of any origin.
  std::string report_function() const;

 private:
  void accept_loop();
  void serve_connection(int socket);
  std::optional<HttpResponse> answer(const HttpRequest& request);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;  // guarded by mutex_
  std::vector<HttpRequest> requests_;      // guarded by mutex_
  std::vector<nlohmann::json> reports_;    // guarded by mutex_
  std::vector<std::thread> connections_;   // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_
};

}  // namespace veyla::shell::gtk::testing
