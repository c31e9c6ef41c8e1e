#pragma once

#include <string_view>

#include "common/guarded.hpp"
#include "main/frame_hosts.hpp"

namespace veyla::program {

// Lets one more host into the main window's frames; false refuses it.
bool site_frame_allow(std::string_view host, Guarded<FrameHosts>& frames);

}  // namespace veyla::program
