#include <string>
#include <vector>

#include "main/app_main.hpp"
#include "shell/gtk/gtk_backend.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  veyla::shell::gtk::GtkBackend backend(arguments);
  return veyla::desktop::app_main(backend, arguments);
}
