#pragma once

#include <string>
#include <unordered_set>

namespace veyla::program {

// Lower-case host names that site pages have let into the main window's frames.
struct FrameHosts {
  std::unordered_set<std::string> hosts;
};

}  // namespace veyla::program
