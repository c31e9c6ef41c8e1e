#include <string>
#include <vector>

#include "common/log.hpp"
#include "main/app_main.hpp"
#include "platform/program_path.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "update/program_folder.hpp"

int main(int argc, char** argv) {
  // What an update left beside the program folder goes first (or is put back, when an
  // installation stopped half way), before anything asks for the program's path.
  if (auto program = veyla::platform::read_program_path()) {
    if (auto tidied = veyla::update::tidy_program_folder(program->parent_path()); !tidied) {
      veyla::log::line("update", tidied.error());
    }
  }
  const std::vector<std::string> arguments(argv, argv + argc);
  veyla::shell::gtk::GtkBackend backend(arguments);
  return veyla::program::app_main(backend, arguments);
}
