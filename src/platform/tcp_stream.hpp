#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veyla::platform {

// A TCP connection to a port on 127.0.0.1, closed when the value goes. Errors are the system's
// descriptions.
class TcpStream {
 public:
  // Waits at most `limit` for the connection to be established.
  static std::expected<TcpStream, std::string> connect_loopback(std::uint16_t port,
                                                                std::chrono::milliseconds limit);

  TcpStream(TcpStream&& other) noexcept;
  ~TcpStream();

  // Each bounds a single receive or send, not a whole exchange.
  std::expected<void, std::string> set_receive_timeout(std::chrono::seconds timeout);
  std::expected<void, std::string> set_send_timeout(std::chrono::seconds timeout);

  // Writes every byte, retrying partial writes.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // Reads until the peer closes its end. More than `max_bytes` is an error.
  std::expected<std::string, std::string> read_to_end(std::size_t max_bytes);

 private:
  explicit TcpStream(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace veyla::platform
