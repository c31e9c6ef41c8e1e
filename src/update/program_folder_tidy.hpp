#pragma once

#include <filesystem>
#include <optional>

namespace veyla::update {

// Tidies beside the running program's folder (see tidy_program_folder) on the one-off thread
// "update-tidy", so removing a folder never holds up the windows. For the instance that runs:
// a start that hands over to a running instance never tidies, so it can't meet an installation
// of that instance's. Failures are logged.
void start_program_folder_tidy(const std::optional<std::filesystem::path>& program);

}  // namespace veyla::update
