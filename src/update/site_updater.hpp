#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/app_context.hpp"
#include "shell/updater.hpp"

namespace veyla::update {

// The updater of the site's releases: the manifest named by the context's updater settings, the
// package downloaded over HTTPS and verified with the settings' minisign key, and installed into
// `program_folder`, the folder the running program was started from. Fails with what is wrong
// in the settings, or when no HTTP client can be made.
std::expected<std::unique_ptr<shell::Updater>, std::string> make_site_updater(
    const shell::AppContext& context, const std::filesystem::path& program_folder);

}  // namespace veyla::update
