/*
 * Serves HTTP on a loopback port for tests. The constructor binds a kernel-chosen port and starts
 * an accept thread, which gives each connection its own thread. That thread reads one request,
 * records it, answers it from the route table or the built-in "/report" sink, and closes the
 * socket. All shared state is guarded by one mutex. The destructor sets stopping_ and writes to a
 * self-pipe to wake the accept thread's poll.
 */
#include "shell/gtk/testing/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "shell/gtk/testing/app_runner.hpp"

namespace veyla::shell::gtk::testing {

namespace {

constexpr int kIdleMilliseconds = 100;
constexpr int kIdleRounds = 300;  // a silent connection is given up after half a minute

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Any other status gets the placeholder phrase, so a redirect goes out as "302 Status".
std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

void send_all(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE; an
    // error or a zero write gives up silently.
    const ssize_t written = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

// Reads one request; nullopt when the peer goes away or stays silent.
std::optional<HttpRequest> read_request(int socket, const std::function<bool()>& stopping) {
  std::string data;
  std::optional<std::size_t> body_start;
  std::size_t body_length = 0;
  int idle = 0;
  // Loops until the end of the head has been seen and the buffer holds the whole body, so a body
  // split across several recv calls is still gathered.
  while (!body_start || data.size() < *body_start + body_length) {
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kIdleMilliseconds);
    if (polled == 0) {
      // idle is never reset by incoming data, so the 300 rounds count every silent poll of the
      // request, not only consecutive ones; stopping is checked only on silent polls.
      if (stopping() || ++idle > kIdleRounds) return std::nullopt;
      continue;
    }
    char buffer[8192];
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
    if (!body_start) {
      const auto end = data.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      body_start = end + 4;
      const auto header_text = lower(data.substr(0, end));
      // The head is lowered, so the header name matches in any case, and the leading line break
      // skips the request line; for "Content-Length: 12" the text after the 17-character prefix is
      // " 12", and stoul skips the space. Without the header the body length stays 0.
      const auto length = header_text.find("\r\ncontent-length:");
      if (length != std::string::npos) body_length = std::stoul(header_text.substr(length + 17));
    }
  }

  HttpRequest request;
  // The request line is split at its first two spaces: "GET /a?b=1 HTTP/1.1" gives method GET,
  // path "/a" and query "b=1".
  const auto head = data.substr(0, *body_start - 4);
  const auto line_end = head.find("\r\n");
  const auto request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  request.method = request_line.substr(0, first_space);
  const auto target = request_line.substr(first_space + 1, second_space - first_space - 1);
  const auto question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  // When a header name repeats, the last value wins; leading spaces of each value are trimmed.
  std::size_t position = line_end == std::string::npos ? head.size() : line_end + 2;
  while (position < head.size()) {
    auto next = head.find("\r\n", position);
    if (next == std::string::npos) next = head.size();
    const auto line = head.substr(position, next - position);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      auto value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[lower(line.substr(0, colon))] = value;
    }
    position = next + 2;
  }
  request.body = data.substr(*body_start, body_length);
  return request;
}

}  // namespace

HttpServer::HttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the test server cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  (void)::write(wake_[1], "x", 1);
  // The acceptor is joined first so that connections_ stops growing; the connection threads are
  // then joined outside the lock, since each of them takes mutex_ itself.
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string HttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpServer::route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void HttpServer::page(const std::string& path, std::string html) {
  route(path, [html = std::move(html)](const HttpRequest&) {
    return std::optional<HttpResponse>(HttpResponse{.body = html});
  });
}

void HttpServer::redirect(const std::string& path, std::string to) {
  route(path, [to = std::move(to)](const HttpRequest&) {
    return std::optional<HttpResponse>({.status = 302, .headers = {{"Location", to}}});
  });
}

std::vector<HttpRequest> HttpServer::requests_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<HttpRequest> found;
  for (const auto& request : requests_) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

std::vector<nlohmann::json> HttpServer::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

// Each round copies the reports under the lock and scans them in arrival order, so the earliest
// match is returned; nullopt when none arrives in time.
std::optional<nlohmann::json> HttpServer::wait_for_report(
    const std::function<bool(const nlohmann::json&)>& match,
    std::chrono::milliseconds timeout) const {
  std::optional<nlohmann::json> found;
  wait_until(
      [&] {
        for (const auto& report : reports()) {
          if (match(report)) {
            found = report;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

std::optional<nlohmann::json> HttpServer::wait_for_tag(const std::string& tag) const {
  return wait_for_report([&](const nlohmann::json& report) {
    // Reports that are not objects are skipped, including the discarded value kept for an
    // unparsable body.
    return report.is_object() && report.value("tag", "") == tag;
  });
}

std::string HttpServer::report_function() const {
  // no-cors lets a page of another origin post without a preflight; the page cannot read the
  // answer, but the request still arrives.
  return "function report(value) { return fetch(\"" + origin() +
         "/report\", { method: \"POST\", mode: \"no-cors\", body: JSON.stringify(value) }); }";
}

void HttpServer::accept_loop() {
  for (;;) {
    pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is retried; any event on the wake
    // pipe ends the loop even while a connection is pending.
    if (::poll(ready, 2, -1) < 0) continue;
    if (ready[1].revents) return;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, socket] {
      serve_connection(socket);
      ::close(socket);
    });
  }
}

void HttpServer::serve_connection(int socket) {
  auto request = read_request(socket, [this] {
    std::lock_guard lock(mutex_);
    return stopping_;
  });
  if (!request) return;
  auto response = answer(*request);
  if (!response) return;  // dropped unanswered
  std::string text = "HTTP/1.1 " + std::to_string(response->status) + " " +
                     reason(response->status) + "\r\nContent-Type: " + response->content_type +
                     "\r\nContent-Length: " + std::to_string(response->body.size()) +
                     "\r\nCache-Control: no-store\r\nConnection: close\r\n";
  for (const auto& [name, value] : response->headers) text += name + ": " + value + "\r\n";
  send_all(socket, text + "\r\n" + response->body);
}

std::optional<HttpResponse> HttpServer::answer(const HttpRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // "/report" is checked before the routes, so a route for that path is never used; parsing
    // without exceptions keeps invalid JSON as a discarded value.
    if (request.path == "/report") {
      reports_.push_back(nlohmann::json::parse(request.body, nullptr, false));
      return HttpResponse{.status = 204, .content_type = "text/plain"};
    }
    auto found = routes_.find(request.path);
    // The handler is copied and run after the lock is released, so a handler may call route or
    // other members that lock.
    if (found != routes_.end()) handler = found->second;
  }
  if (!handler) return HttpResponse{.status = 404, .content_type = "text/plain", .body = "none"};
  return handler(request);
}

}  // namespace veyla::shell::gtk::testing
