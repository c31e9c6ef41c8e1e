#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/gtk/desktop/launcher.hpp"

namespace veyla::shell::gtk {

// The link among a start's arguments (program path first): exactly one argument after the
// program path, and that argument a URL of one of the schemes (lower-case).
std::optional<Url> link_in_arguments(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes);

// Deep links on an XDG desktop: registering a scheme writes the program's launcher, whose
// desktop entry lists MimeType=x-scheme-handler/<scheme>, into $XDG_DATA_HOME and makes the
// entry the scheme's default handler in $XDG_CONFIG_HOME/mimeapps.list; opening a link then
// starts the executable with the link as its one argument.
class XdgDeepLinks final : public DeepLinks {
 public:
  XdgDeepLinks(Launcher launcher, std::vector<std::string> start_arguments);

  Result register_scheme(const std::string& scheme) override;
  std::expected<std::optional<std::vector<Url>>, std::string> current_links() override;
  void on_open_urls(std::function<void(const nlohmann::json& payload)> listener) override;
  // Emits on the calling thread.
  void handle_cli_arguments(const std::vector<std::string>& arguments) override;

 private:
  const Launcher launcher_;
  const std::vector<std::string> start_arguments_;

  std::mutex mutex_;
  std::vector<std::string> schemes_;                     // guarded by mutex_
  std::optional<Url> current_link_;                      // guarded by mutex_; set by a later start
  std::function<void(const nlohmann::json&)> listener_;  // guarded by mutex_
};

}  // namespace veyla::shell::gtk
