#pragma once

#include <string>

namespace veyla::update {

// The manifest's key for the running program: "<os>-<machine>", e.g. "linux-x86_64".
std::string running_platform_key();

}  // namespace veyla::update
