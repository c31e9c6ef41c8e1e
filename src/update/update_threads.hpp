#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/updater.hpp"

namespace veyla::update {

// What the check and the installation, each on a one-off thread, share.

// Starts a named thread that nobody joins. Fails with the system's description.
std::expected<void, std::string> start_one_off_thread(std::string name, std::function<void()> body);

// A new updater from the application's settings; a failure when they don't make one, or when
// the application has ended.
std::expected<std::unique_ptr<shell::Updater>, std::string> build_updater(
    const shell::AppHandle& app);

}  // namespace veyla::update
