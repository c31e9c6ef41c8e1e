/*
 * Runs tidy_program_folder for the folder holding the given program file on a one-off thread,
 * logging a failed tidy or thread start; no program means nothing happens.
 */
#include "update/program_folder_tidy.hpp"

#include "update/program_folder.hpp"
#include "update/update_status.hpp"
#include "update/update_threads.hpp"

namespace veyla::update {

void start_program_folder_tidy(const std::optional<std::filesystem::path>& program) {
  if (!program) return;
  auto started = start_one_off_thread("update-tidy", [folder = program->parent_path()] {
    if (auto tidied = tidy_program_folder(folder); !tidied) log_update(tidied.error());
  });
  if (!started) log_update("cannot start tidying beside the program folder: " + started.error());
}

}  // namespace veyla::update
