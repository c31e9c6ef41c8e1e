// The update key is built in, but a key file is still text from outside the program: reading any
// text must never crash, and a key it accepts survives being written and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "minisign_text.hpp"
#include "update/minisign_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veyla::update::minisign::read_public_key;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = read_public_key(text);
  if (key && read_public_key(veyla::fuzz::public_key_file(*key)) != key) __builtin_trap();
  return 0;
}
