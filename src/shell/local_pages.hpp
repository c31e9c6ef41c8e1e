#pragma once

#include <string>
#include <string_view>

#include "common/url.hpp"

namespace veyla::shell {

// The program's own pages are served on a scheme of the shell's own, never over http(s).
inline constexpr std::string_view kLocalScheme = "veyla";

inline std::string local_page_url(std::string_view path) {
  return std::string(kLocalScheme) + "://localhost/" + std::string(path);
}

inline bool is_local_page(const Url& url) { return url.scheme() == kLocalScheme; }

}  // namespace veyla::shell
