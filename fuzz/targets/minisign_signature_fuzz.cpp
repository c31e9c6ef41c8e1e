// Signature files come from the network inside the update manifest: reading and verifying any
// text must never crash, and a signature it reads survives being written and read again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "minisign_text.hpp"
#include "update/minisign_files.hpp"
#include "update/minisign_verify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veyla::update::minisign;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto signature = read_signature(text);
  if (!signature) return 0;
  if (read_signature(veyla::fuzz::signature_file(*signature)) != signature) __builtin_trap();
  // A key of the same id takes the check as far as the signatures themselves. The all-zero key
  // is of small order, which libsodium refuses, so nothing may verify against it.
  const PublicKey key{.key_id = signature->key_id};
  if (verify(std::span(data, size), text, key)) __builtin_trap();
  return 0;
}
