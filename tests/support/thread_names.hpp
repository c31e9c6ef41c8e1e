#pragma once

#include <string>
#include <vector>

namespace veyla::testing {

// The names of this process's threads as the system holds them (cut to 15 bytes).
std::vector<std::string> thread_names();

}  // namespace veyla::testing
