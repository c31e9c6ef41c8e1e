#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace veyla::kestrow {

// A companion program of the maker's, installed apart from this one.
struct SiblingApp {
  std::string_view name;    // display name, and its folder under the local programs folder
  std::string_view app_id;  // the program's own identifier
  std::string_view exe;     // its executable's file name
  std::string_view scheme;  // its link scheme, whose registration names the executable
};

inline constexpr SiblingApp ORVET_APP{"Veyla Orvet", "com.tolvarenworks.orvet", "TolvarenOrvet.exe",
                                      "tolvarenorvet"};
inline constexpr SiblingApp NIMBREL_APP{"Veyla Nimbrel", "com.tolvarenworks.nimbrel",
                                        "TolvarenNimbrel.exe", "tolvarennimbrel"};

// What opens instead when the program isn't installed: a window of this program's.
using FallbackOpener = std::function<shell::Result(shell::App&)>;

// The installed program's executable: first in the user's local programs folder
// (<data home>/Programs/Tolvaren/<name>/<exe>), then the program that handles its link scheme,
// whose file name must be `exe` (ASCII case ignored). Only a file counts. Blocks while it looks.
std::optional<std::filesystem::path> find_sibling_app(const SiblingApp& sibling);

// Starts the installed program on a thread of its own and succeeds at once; without one, runs
// the fallback here and returns its outcome.
shell::Result open_sibling_app(shell::App& app, const SiblingApp& sibling,
                               const FallbackOpener& fallback);

// Starts the program in its own folder without waiting for it. When it won't start, says so on
// standard error and runs the fallback. Runs on a one-off thread.
void launch_sibling_app(const shell::AppHandle& app, const SiblingApp& sibling,
                        const FallbackOpener& fallback, const std::filesystem::path& program);

}  // namespace veyla::kestrow
