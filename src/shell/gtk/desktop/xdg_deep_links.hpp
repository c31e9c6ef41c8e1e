#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace veyla::shell::gtk {

// The link among a start's arguments (program path first): exactly one argument after the
// program path, and that argument a URL of one of the schemes (lower-case).
std::optional<Url> link_in_arguments(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes);

// Deep links on an XDG desktop: registering a scheme writes a desktop entry with
// MimeType=x-scheme-handler/<scheme> in $XDG_DATA_HOME/applications and makes it the scheme's
// default handler in $XDG_CONFIG_HOME/mimeapps.list; opening a link then starts the executable
// with the link as its one argument.
class XdgDeepLinks final : public DeepLinks {
 public:
  XdgDeepLinks(std::string identifier, std::string product_name, std::filesystem::path executable,
               std::vector<std::string> start_arguments);

  Result register_scheme(const std::string& scheme) override;
  std::expected<std::optional<std::vector<Url>>, std::string> current_links() override;
  void on_open_urls(std::function<void(const nlohmann::json& payload)> listener) override;
  // Emits on the calling thread.
  void handle_cli_arguments(const std::vector<std::string>& arguments) override;

 private:
  Result write_handler_entry(const std::vector<std::string>& schemes) const;

  const std::string identifier_;
  const std::string product_name_;
  const std::filesystem::path executable_;
  const std::vector<std::string> start_arguments_;

  std::mutex mutex_;
  std::vector<std::string> schemes_;                     // guarded by mutex_
  std::optional<Url> current_link_;                      // guarded by mutex_; set by a later start
  std::function<void(const nlohmann::json&)> listener_;  // guarded by mutex_
};

}  // namespace veyla::shell::gtk
