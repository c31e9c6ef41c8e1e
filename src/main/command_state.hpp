#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/guarded.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace veyla::program {

// Fetches a managed value for a command; the error names the command and the state.
template <typename T>
std::expected<Shared<T>, std::string> command_state(shell::App& app, const shell::CommandCall& call,
                                                    std::string_view state_name) {
  if (auto value = app.state().get<Guarded<T>>()) return value;
  return std::unexpected("command " + call.name + " needs the state `" + std::string(state_name) +
                         "`, which is not managed");
}

}  // namespace veyla::program
