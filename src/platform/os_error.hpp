#pragma once

#include <string>

namespace veyla::platform {

// The system's description of an errno value ("Connection refused").
std::string os_error_text(int error_number);

}  // namespace veyla::platform
