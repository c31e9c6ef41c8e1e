/*
 * Makes a shell script in the temporary home the handler for opened links. The constructor writes
 * the script, a desktop entry that runs it for http, https and mailto, and a mimeapps.list that
 * makes that entry the default. The script appends each link it gets as one line to a file, which
 * opened reads back.
 */
#include "shell/gtk/testing/link_catcher.hpp"

#include <cstdlib>
#include <fstream>

#include "shell/gtk/testing/app_runner.hpp"

namespace veyla::shell::gtk::testing {

namespace fs = std::filesystem;

LinkCatcher::LinkCatcher() {
  use_temporary_home();
  // use_temporary_home has just set both variables, so getenv returns them here.
  const fs::path data = std::getenv("XDG_DATA_HOME");
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  file_ = data / "caught-links";
  fs::remove(file_);  // what an earlier test caught
  const auto handler = data / "catch-link";
  std::ofstream(handler) << "#!/bin/sh\necho \"$1\" >> '" << file_.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  fs::create_directories(data / "applications");
  std::ofstream(data / "applications" / "catch-link.desktop")
      << "[Desktop Entry]\nType=Application\nName=Catch link\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                             "x-scheme-handler/http=catch-link.desktop\n"
                                             "x-scheme-handler/https=catch-link.desktop\n"
                                             "x-scheme-handler/mailto=catch-link.desktop\n";
}

std::vector<std::string> LinkCatcher::opened() const {
  std::vector<std::string> links;
  std::ifstream in(file_);
  for (std::string line; std::getline(in, line);) links.push_back(line);
  return links;
}

bool LinkCatcher::opened_exactly(const std::vector<std::string>& links) const {
  // The whole list must match in order, so an extra or reordered link keeps the wait from
  // succeeding.
  return wait_until([&] { return opened() == links; });
}

}  // namespace veyla::shell::gtk::testing
