#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/app.hpp"

namespace veyla::program {

// The main window's menu bar: File, View, Go, Kestrow, Help.
std::expected<std::shared_ptr<shell::Menu>, std::string> build_app_menu(shell::App& app);

}  // namespace veyla::program
