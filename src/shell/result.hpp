#pragma once

#include <expected>
#include <string>

namespace veyla::shell {

// What a shell operation returns: nothing, or what went wrong.
using Result = std::expected<void, std::string>;

}  // namespace veyla::shell
