// Engine replies are whatever bytes a local process sends back: any of them must give a value or
// no reply, and never crash or hang the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrow/engine_http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto value = veyla::kestrow::parse_engine_reply(bytes);
  // Without the blank line after the head there is no reply.
  if (value && bytes.find("\r\n\r\n") == std::string_view::npos) __builtin_trap();
  return 0;
}
