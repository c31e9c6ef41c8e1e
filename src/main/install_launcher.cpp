// Run by `cmake --install`: lays the program's launcher (desktop entry and icon) down in a data
// folder for the executable's installed path, exactly as the program lays it down for its user.
#include <cstdio>
#include <string>

#include "config/app_context.hpp"
#include "shell/gtk/desktop/launcher.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER INSTALLED_EXECUTABLE\n", argv[0]);
    return 2;
  }
  namespace config = veyla::config;
  const auto context = config::build_app_context({});
  const auto launcher = veyla::shell::gtk::launcher_for(context, argv[2]);
  auto written =
      veyla::shell::gtk::write_launcher(argv[1], launcher, {std::string(config::kDeepLinkScheme)});
  if (!written) {
    std::fprintf(stderr, "%s: %s\n", argv[0], written.error().c_str());
    return 1;
  }
  return 0;
}
