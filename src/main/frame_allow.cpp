#include "main/frame_allow.hpp"

#include <algorithm>
#include <string>

#include "common/ascii.hpp"
#include "common/unicode.hpp"
#include "common/url.hpp"
#include "config/identity.hpp"

namespace veyla::program {

namespace {

constexpr std::size_t kMaxHostBytes = 253;

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool site_frame_allow(std::string_view host, Guarded<FrameHosts>& frames) {
  const std::string name = ascii_lower(trim_white_space(host));
  if (name.find('.') == std::string::npos) return false;
  if (name.size() > kMaxHostBytes) return false;
  if (!std::ranges::all_of(name, is_host_character)) return false;
  // The guard compares hosts as URLs write them, so that form is kept: "127.1" is 127.0.0.1, and
  // a name that no URL can have ("1.2.3.08", "xn--a.example") would never match.
  const std::optional<Url> url = Url::parse("https://" + name + "/");
  if (!url) return false;
  std::string written = *url->host();
  if (written == config::site_host()) return false;
  frames.lock()->hosts.insert(std::move(written));
  return true;
}

}  // namespace veyla::program
