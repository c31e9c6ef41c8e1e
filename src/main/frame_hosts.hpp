#pragma once

#include <string>
#include <unordered_set>

namespace veyla::program {

// Hosts that site pages have let into the main window's frames, as URLs write them.
struct FrameHosts {
  std::unordered_set<std::string> hosts;
};

}  // namespace veyla::program
