#include <string>
#include <vector>

#include "common/log.hpp"
#include "main/app_main.hpp"
#include "platform/program_path.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "update/program_folder.hpp"

int main(int argc, char** argv) {
  // A program folder that an installation stopped half way left at "P.old" is put back before
  // anything asks for the program's path. Only the instance that runs tidies (see app_main).
  if (auto program = veyla::platform::read_program_path()) {
    if (auto restored = veyla::update::put_program_folder_back(program->parent_path()); !restored) {
      veyla::log::line("update", restored.error());
    }
  }
  const std::vector<std::string> arguments(argv, argv + argc);
  veyla::shell::gtk::GtkBackend backend(arguments);
  return veyla::program::app_main(backend, arguments);
}
