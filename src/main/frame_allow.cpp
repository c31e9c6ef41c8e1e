#include "main/frame_allow.hpp"

#include <algorithm>
#include <string>

#include "common/unicode.hpp"
#include "config/site_hosts.hpp"

namespace veyla::program {

namespace {

constexpr std::size_t kMaxHostBytes = 253;

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool site_frame_allow(std::string_view host, Guarded<FrameHosts>& frames) {
  std::string name(trim_white_space(host));
  std::ranges::transform(name, name.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (name.find('.') == std::string::npos) return false;
  if (name.size() > kMaxHostBytes) return false;
  if (!std::ranges::all_of(name, is_host_character)) return false;
  if (name == config::kSiteHost) return false;
  frames.lock()->hosts.insert(std::move(name));
  return true;
}

}  // namespace veyla::program
