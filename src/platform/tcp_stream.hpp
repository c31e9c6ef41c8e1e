#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veyla::platform {

// A TCP connection to a port on 127.0.0.1, closed when the value goes. Every wait has a deadline
// for the whole of it, so a peer that sends or takes a byte now and then cannot stretch it.
// Errors are the system's descriptions; a passed deadline is ETIMEDOUT's.
class TcpStream {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Waits at most `limit` for the connection to be established.
  static std::expected<TcpStream, std::string> connect_loopback(std::uint16_t port,
                                                                std::chrono::milliseconds limit);

  TcpStream(TcpStream&& other) noexcept;
  ~TcpStream();

  // Writes every byte by `deadline`, retrying partial writes.
  std::expected<void, std::string> write_all(std::string_view bytes, Deadline deadline);
  // Reads until the peer closes its end, by `deadline`. More than `max_bytes` is an error.
  std::expected<std::string, std::string> read_to_end(std::size_t max_bytes, Deadline deadline);

 private:
  explicit TcpStream(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace veyla::platform
