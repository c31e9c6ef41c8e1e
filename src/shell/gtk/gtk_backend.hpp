#pragma once

#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace veyla::shell::gtk {

// The real web-view shell: GTK 3 windows with WebKitGTK web views, run on the calling thread.
class GtkBackend final : public Backend {
 public:
  // The process's arguments, program path first: a second start hands them to the first.
  explicit GtkBackend(std::vector<std::string> arguments);

  // Opens the display; an error when there is none or the context's identifier is not a valid
  // application id.
  std::expected<std::unique_ptr<BuiltApp>, std::string> build(AppBuilder builder,
                                                              AppContext context) override;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace veyla::shell::gtk
