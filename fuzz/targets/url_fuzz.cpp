// URLs come from pages, links and other programs: parsing and joining any text must never crash.
// Whatever parses is already canonical: it writes out as printable ASCII that reads back as the
// same URL, against any base. The input is a URL, or a URL and a reference to join onto it after
// a NUL (which no URL holds).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/url.hpp"

namespace {

void check_canonical(const veyla::Url& url, const veyla::Url& other_base) {
  const std::string text = url.serialize();
  const bool printable_ascii = std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
  if (!printable_ascii) __builtin_trap();
  const auto again = veyla::Url::parse(text);
  if (!again || *again != url) __builtin_trap();
  const auto joined = other_base.join(text);
  if (!joined || *joined != url) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veyla::Url;
  static const Url fixed_base = *Url::parse("https://h.example/a/b?q=1#f");
  static const Url file_base = *Url::parse("file:///C:/a/b");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view reference = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::optional<Url> url = Url::parse(text);
  if (url) {
    check_canonical(*url, fixed_base);
    (void)url->query_pairs();
  }
  const Url& base = url ? *url : fixed_base;
  if (const auto joined = base.join(reference)) check_canonical(*joined, file_base);
  return 0;
}
