// URLs come from pages, links and other programs: parsing and joining any text must never crash,
// and what a URL writes out reads back as the same URL. The input is a URL, or a URL and a
// reference to join onto it after a NUL (which no URL holds).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/url.hpp"

namespace {

void check_reads_back(const veyla::Url& url) {
  const auto again = veyla::Url::parse(url.serialize());
  if (!again || *again != url) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veyla::Url;
  static const Url fixed_base = *Url::parse("https://h.example/a/b?q=1#f");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view reference = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::optional<Url> url = Url::parse(text);
  if (url) {
    check_reads_back(*url);
    (void)url->query_pairs();
  }
  const Url& base = url ? *url : fixed_base;
  if (const auto joined = base.join(reference)) check_reads_back(*joined);
  return 0;
}
