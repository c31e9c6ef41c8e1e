// veyla's engine client alone, without a page: RELAYS sequential engine_call GET /api/status to
// the engine on the given port, the relay's own request. Writes the round trips as JSON
// (call_clock.hpp) on standard output, for page_call_bench.py's breakdown of a relay.
// Usage: engine_call_bench ENGINE_PORT
#include <cstdio>
#include <cstdlib>

#include "call_clock.hpp"
#include "kestrow/engine_client.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: engine_call_bench ENGINE_PORT\n", stderr);
    return 2;
  }
  constexpr int kCalls = 1000;
  const veyla::kestrow::EngineClient engine(static_cast<std::uint16_t>(std::atoi(argv[1])));
  veyla::bench::CallClock clock;
  clock.watch("engine_call");
  for (int i = 0; i < kCalls; ++i) {
    clock.arrived("engine_call");
    auto reply = veyla::kestrow::engine_call(engine, "GET", "/api/status", std::nullopt,
                                             veyla::kestrow::kStatusReadTimeout);
    if (!reply) {
      std::fprintf(stderr, "engine_call_bench: %s\n", reply.error().c_str());
      return 1;
    }
  }
  clock.arrived("engine_call");
  std::printf("%s\n", clock.round_trips().dump().c_str());
  return 0;
}
