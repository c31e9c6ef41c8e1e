#include "shell/gtk/gtk_backend.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_app.hpp"

namespace veyla::shell::gtk {

namespace {

// Handlers and worker threads that the program never joins hold the App until the process ends,
// so an App is never destroyed; its windows and engine are released when its loop ends.
GtkApp* keep_for_the_process(std::unique_ptr<GtkApp> app) {
  static auto* kept = new std::vector<std::unique_ptr<GtkApp>>();
  kept->push_back(std::move(app));
  return kept->back().get();
}

class GtkBuiltApp final : public BuiltApp {
 public:
  explicit GtkBuiltApp(GtkApp& app) : app_(app) {}
  int run(RunEventHandler on_run_event) override { return app_.run(std::move(on_run_event)); }

 private:
  GtkApp& app_;
};

}  // namespace

GtkBackend::GtkBackend(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

std::expected<std::unique_ptr<BuiltApp>, std::string> GtkBackend::build(AppBuilder builder,
                                                                        AppContext context) {
  if (!g_application_id_is_valid(context.app_config.identifier.c_str())) {
    return std::unexpected("\"" + context.app_config.identifier +
                           "\" is not a valid application identifier");
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("cannot open the display (is DISPLAY set?)");
  }
  auto* app = keep_for_the_process(
      std::make_unique<GtkApp>(std::move(builder), std::move(context), arguments_));
  return std::make_unique<GtkBuiltApp>(*app);
}

}  // namespace veyla::shell::gtk
