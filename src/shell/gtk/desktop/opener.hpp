#pragma once

#include <string>

#include "shell/result.hpp"

namespace veyla::shell::gtk {

// Hands the URL to the desktop's default handler of its scheme; an error when none takes it.
Result open_with_default_handler(const std::string& url);

}  // namespace veyla::shell::gtk
