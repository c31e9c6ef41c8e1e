#include "kestrow/engine_client.hpp"

#include "kestrow/engine_http.hpp"
#include "platform/tcp_stream.hpp"

namespace veyla::kestrow {

namespace {

constexpr std::chrono::milliseconds kConnectLimit{700};
constexpr std::chrono::seconds kSendLimit{5};
// Far above any real reply; only a broken engine reaches it, and must not exhaust the memory.
constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;

std::string compact_json(const nlohmann::json& value) {
  // Keys come out in byte order (the object type is a sorted map); bad UTF-8 cannot throw here.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

EngineOutcome engine_call(const EngineClient& client, std::string_view method,
                          std::string_view path, const std::optional<nlohmann::json>& body,
                          std::chrono::seconds read_timeout) {
  auto stream = platform::TcpStream::connect_loopback(client.port(), kConnectLimit);
  if (!stream) return std::unexpected("engine not reachable: " + stream.error());

  using Clock = std::chrono::steady_clock;
  const std::string body_text = body ? compact_json(*body) : std::string();
  auto written = stream->write_all(engine_request_text(method, path, body_text, client.port()),
                                   Clock::now() + kSendLimit);
  if (!written) return std::unexpected("engine write failed: " + written.error());

  auto reply = stream->read_to_end(kMaxReplyBytes, Clock::now() + read_timeout);
  if (!reply) return std::unexpected("engine read failed: " + reply.error());

  auto value = parse_engine_reply(*reply);
  if (!value) return std::unexpected("engine sent a bad reply");
  return std::move(*value);
}

}  // namespace veyla::kestrow
