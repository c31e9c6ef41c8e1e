/*
 * Parses semantic version text by peeling off build metadata after the first '+', then pre-release
 * identifiers after the first '-', then checking three numeric core parts. to_string writes the
 * parts back in that layout. The ordering compares the core numerically, ranks releases above
 * pre-releases, then compares pre-release identifiers one by one; build text is parsed but never
 * compared.
 */
#include "common/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace veyla {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// A single "0" is allowed; "00" and "01" are not.
bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!is_digits(text) || has_leading_zero(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports out of range above 18446744073709551615, so such a core part is refused.
  if (result.ec != std::errc()) return std::nullopt;  // too large
  return value;
}

// Always yields at least one part and keeps empty ones, so "a..b" gives "a", "", "b", which the
// identifier checks then refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Numeric identifiers have no leading zeros, so the longer one is larger and equal lengths
// compare as text; this also orders numbers beyond 64 bits.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // Numeric identifiers rank below alphanumeric ones, so "1.0.0-1" precedes "1.0.0-alpha".
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  // The '+' is split off first, so a '-' in build text such as "+a-b" never counts as the
  // pre-release start.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!std::ranges::all_of(split(build, '.'), is_identifier)) return std::nullopt;
    version.build = build;
    text = text.substr(0, plus);
  }
  // With the build removed, the first '-' starts the pre-release; later dashes stay inside
  // identifiers, as in "rc.1-x".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (const std::string_view identifier : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(identifier) || (is_digits(identifier) && has_leading_zero(identifier))) {
        return std::nullopt;
      }
      version.pre_release.emplace_back(identifier);
    }
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    text += (i == 0 ? '-' : '.');
    text += pre_release[i];
  }
  if (!build.empty()) text += '+' + build;
  return text;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (const auto order =
          std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      order != 0) {
    return order;
  }
  // A release ranks above its pre-releases.
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Identifiers compare pairwise; when one list is a prefix of the other, the shorter ranks lower,
  // so alpha < alpha.1.
  return std::lexicographical_compare_three_way(pre_release.begin(), pre_release.end(),
                                                other.pre_release.begin(), other.pre_release.end(),
                                                compare_identifiers);
}

}  // namespace veyla
