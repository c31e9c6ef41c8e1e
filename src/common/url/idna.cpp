/*
 * Maps a URL's domain to ASCII with ICU's UTS #46 implementation. ASCII domains without Punycode
 * labels skip ICU and are only lower-cased. All other domains go through one process-wide ICU
 * object opened on first use, with an output buffer that grows and retries when too small. The
 * hyphen and length errors that URLs tolerate are filtered out of ICU's result.
 */
#include "common/url/idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

#include "common/ascii.hpp"

namespace veyla::url_internal {

namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One mapper for the process: ICU's are immutable and safe to share between threads.
const UIDNA* mapper() {
  // A function-local static is initialised once, even with concurrent callers. If ICU fails to
  // open, the pointer stays null and every domain that needs ICU fails.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return idna.get();
}

// What ICU reports for the hyphen and DNS length rules, which URLs leave out.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII domain without Punycode labels maps to itself in lower case.
bool maps_by_lower_case(std::string_view domain) {
  if (!std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return false;
  }
  // Each label's first four bytes are tested. start equal to size covers the empty label after a
  // final dot. "a.XN--b" does not take the shortcut.
  for (std::size_t start = 0; start <= domain.size();) {
    if (equal_ignoring_ascii_case(domain.substr(start, 4), "xn--")) return false;
    const std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view utf8_domain) {
  if (maps_by_lower_case(utf8_domain)) return ascii_lower(utf8_domain);
  const UIDNA* idna = mapper();
  // ICU takes int32_t lengths, so very long input is refused before any cast.
  if (!idna || utf8_domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  // The first guess allows four output bytes per input byte plus slack. On
  // U_BUFFER_OVERFLOW_ERROR, ICU returns the length it needs, and the loop retries with that size.
  std::string ascii(utf8_domain.size() * 4 + 16, '\0');
  for (;;) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, utf8_domain.data(), static_cast<int32_t>(utf8_domain.size()),
                               ascii.data(), static_cast<int32_t>(ascii.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      ascii.resize(static_cast<std::size_t>(length));
      continue;
    }
    // Any error outside kIgnoredErrors rejects the domain, for example a failed bidi or CONTEXTJ
    // check.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    ascii.resize(static_cast<std::size_t>(length));
    return ascii;
  }
}

}  // namespace veyla::url_internal
