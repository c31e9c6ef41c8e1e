#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace veyla::platform {

// The program that the desktop's default handler of links "<scheme>:" starts: the first word
// of the Exec line of the desktop entry registered for x-scheme-handler/<scheme>, as a path
// (a bare name is looked up on PATH). Nothing when no entry is registered or it names nothing.
// Reads the XDG environment anew on every call.
std::optional<std::filesystem::path> scheme_handler_program(std::string_view scheme);

}  // namespace veyla::platform
