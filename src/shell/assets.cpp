/*
 * Decompresses embedded assets on demand: AssetTable::read finds the path in its map and streams
 * the stored bytes through a Brotli decoder in 16 KiB chunks.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace veyla::shell {

namespace {

std::optional<std::string> brotli_decompress(const std::vector<std::uint8_t>& compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  // A decoder that could not be allocated reads as nullopt, the same as a corrupt entry.
  if (!decoder) return std::nullopt;

  std::string result;
  std::array<std::uint8_t, 16384> chunk{};
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    // Output is appended before the status is checked, so the bytes from the final pass are kept
    // as well.
    result.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
        return result;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> AssetTable::read(std::string_view path) const {
  // The transparent comparator finds a string_view key without building a std::string; the match
  // is exact and case-sensitive.
  auto entry = entries.find(path);
  if (entry == entries.end()) return std::nullopt;
  return brotli_decompress(entry->second);
}

}  // namespace veyla::shell
