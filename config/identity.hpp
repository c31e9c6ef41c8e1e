#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace veyla::config {

// What this build is made for: VEYLA_SITE_HOST, VEYLA_VERSION, VEYLA_UPDATER_PUBKEY and the
// update loop's waits of its configuration. They live in one small unit that each executable
// links, so that a build for another site, version or key recompiles that unit and relinks, and no
// library depends on them.
std::string_view site_host();        // host of the web app site, with a port where not 443
std::string_view program_version();  // a semantic version; a test build can claim a newer one
std::string_view updater_pubkey();   // Base64 of the minisign public key file signing updates
std::span<const std::uint8_t> start_page_brotli();  // index.html, with the site's origin

// The update loop's waits before its first pass and between passes: 45 s and 60 s, cut to seconds
// in the self-update's test builds (VEYLA_UPDATE_FIRST_PASS_SECONDS, VEYLA_UPDATE_PASS_SECONDS).
std::chrono::seconds update_first_pass_wait();
std::chrono::seconds update_pass_wait();

}  // namespace veyla::config
