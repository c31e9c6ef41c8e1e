#include "platform/tcp_stream.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.hpp"

namespace veyla::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A socket time-out shows as EAGAIN, whose own text ("Resource temporarily unavailable") would
// not say what happened.
std::string transfer_error_text(int error_number) {
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) return os_error_text(ETIMEDOUT);
  return os_error_text(error_number);
}

// Waits for a non-blocking connect to finish; 0 or the error number.
int finish_connect(int fd, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd watched{.fd = fd, .events = POLLOUT, .revents = 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

std::expected<void, std::string> set_timeout(int fd, int option, std::chrono::seconds timeout) {
  const timeval value{.tv_sec = static_cast<time_t>(timeout.count()), .tv_usec = 0};
  if (setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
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
    if (int error = finish_connect(fd, limit)) return std::unexpected(os_error_text(error));
  }

  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return stream;
}

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpStream::~TcpStream() {
  if (fd_ >= 0) close(fd_);
}

std::expected<void, std::string> TcpStream::set_receive_timeout(std::chrono::seconds timeout) {
  return set_timeout(fd_, SO_RCVTIMEO, timeout);
}

std::expected<void, std::string> TcpStream::set_send_timeout(std::chrono::seconds timeout) {
  return set_timeout(fd_, SO_SNDTIMEO, timeout);
}

std::expected<void, std::string> TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away is an error here, not a SIGPIPE for the process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return std::unexpected(transfer_error_text(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<std::string, std::string> TcpStream::read_to_end(std::size_t max_bytes) {
  std::string received;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
    if (count == 0) return received;
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(transfer_error_text(errno));
    if (received.size() + static_cast<std::size_t>(count) > max_bytes) {
      return std::unexpected("the reply is larger than " + std::to_string(max_bytes) + " bytes");
    }
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace veyla::platform
