// A second process of the backend, for the tests of what crosses between processes.
//   gtk_instance_helper second <identifier> [arguments...]
//       starts as a second instance of the application <identifier>: exits 0 once it has handed
//       its arguments over, 1 if it became the first instance itself.
//   gtk_instance_helper restart <identifier> <journal>
//       on its first run restarts itself; the journal gets "first", "exit", "second", "exit".
#include <glib.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "tests/support/test_app.hpp"

namespace {

using namespace veyla;

void note(const std::string& journal, const std::string& line) {
  std::ofstream(journal, std::ios::app) << line << "\n";
}

int run(const std::vector<std::string>& arguments) {
  const std::string& mode = arguments.at(1);
  shell::AppContext context = veyla::testing::program_context();
  context.app_config.identifier = arguments.at(2);
  shell::AppBuilder builder;
  builder.plugin(shell::SingleInstancePlugin{});
  shell::RunEventHandler on_run_event;
  if (mode == "second") {
    builder.setup = [](shell::App&) -> std::expected<void, std::string> {
      return std::unexpected("this process became the first instance");
    };
  } else {
    const std::string journal = arguments.at(3);
    builder.setup = [journal](shell::App& app) -> std::expected<void, std::string> {
      const bool first = read_whole_file(journal).value_or("").empty();
      note(journal, first ? "first" : "second");
      first ? app.restart() : app.exit(0);
      return {};
    };
    on_run_event = [journal](shell::App&, shell::RunEvent& event) {
      if (std::holds_alternative<shell::ExitEvent>(event)) note(journal, "exit");
    };
  }
  shell::gtk::GtkBackend backend(arguments);
  auto app = backend.build(std::move(builder), std::move(context));
  if (!app) {
    std::cerr << app.error() << "\n";
    return 2;
  }
  return (*app)->run(on_run_event);
}

}  // namespace

int main(int argc, char** argv) {
  g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);  // a misuse of GLib or GTK fails the test
  const std::vector<std::string> arguments(argv, argv + argc);
  if (arguments.size() < 3) {
    std::cerr << "usage: gtk_instance_helper second|restart <identifier> ...\n";
    return 2;
  }
  return run(arguments);
}
