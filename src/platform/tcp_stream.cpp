#include "platform/tcp_stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/os_error.hpp"

namespace veyla::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` or the deadline has passed; 0 or the error
// number. Readiness includes an error or the peer's end, which the next call then reports.
int wait_until_ready(int fd, short events, TcpStream::Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd watched{.fd = fd, .events = events, .revents = 0};
    const auto wait = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
    const int ready = poll(&watched, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready > 0) return 0;
  }
}

// A transfer that was interrupted, or found nothing to do after all, is tried again.
bool worth_retrying(int error_number) {
  return error_number == EINTR || error_number == EAGAIN || error_number == EWOULDBLOCK;
}

}  // namespace

std::expected<TcpStream, std::string> TcpStream::connect_loopback(std::uint16_t port,
                                                                  std::chrono::milliseconds limit) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  TcpStream stream(fd);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // An interrupted non-blocking connect goes on in the background like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(os_error_text(errno));
    if (int error = wait_until_ready(fd, POLLOUT, Clock::now() + limit)) {
      return std::unexpected(os_error_text(error));
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error) return std::unexpected(os_error_text(error));
  }
  return stream;  // stays non-blocking: every transfer waits in poll, against its deadline
}

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpStream::~TcpStream() {
  if (fd_ >= 0) close(fd_);
}

std::expected<void, std::string> TcpStream::write_all(std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    if (int error = wait_until_ready(fd_, POLLOUT, deadline)) {
      return std::unexpected(os_error_text(error));
    }
    // MSG_NOSIGNAL: a peer that has gone away is an error here, not a SIGPIPE for the process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && worth_retrying(errno)) continue;
    if (sent < 0) return std::unexpected(os_error_text(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<std::string, std::string> TcpStream::read_to_end(std::size_t max_bytes,
                                                               Deadline deadline) {
  std::string received;
  char buffer[64 * 1024];
  for (;;) {
    if (int error = wait_until_ready(fd_, POLLIN, deadline)) {
      return std::unexpected(os_error_text(error));
    }
    const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
    if (count == 0) return received;
    if (count < 0 && worth_retrying(errno)) continue;
    if (count < 0) return std::unexpected(os_error_text(errno));
    if (received.size() + static_cast<std::size_t>(count) > max_bytes) {
      return std::unexpected("the reply is larger than " + std::to_string(max_bytes) + " bytes");
    }
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace veyla::platform
