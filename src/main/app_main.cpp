/*
 * Describes the application to the shell and runs it. Plugins, the managed shared values and the
 * command, setup and menu callbacks go into a builder, and the context is built on a thread with a
 * large stack. The backend then builds the app from both, and its event loop runs until it returns
 * an exit code. Each failure before the loop logs one line and ends with kFailedStartExitCode.
 * After the loop the shared workers are stopped while the application still exists.
 */
#include "main/app_main.hpp"

#include <algorithm>
#include <optional>

#include "common/log.hpp"
#include "config/app_context.hpp"
#include "config/asset_table.hpp"
#include "main/deep_links.hpp"
#include "main/dispatcher.hpp"
#include "main/menu_actions.hpp"
#include "main/run_events.hpp"
#include "main/setup.hpp"
#include "platform/program_path.hpp"
#include "platform/thread.hpp"
#include "update/program_folder_tidy.hpp"
#include "update/site_updater.hpp"

namespace veyla::program {

bool started_in_background(const std::vector<std::string>& arguments) {
  // Only an exact whole-argument match counts, so "--background=1" or a differently cased flag
  // leaves the program in the foreground.
  return std::ranges::find(arguments, "--background") != arguments.end();
}

namespace {

// Updates go into the folder the program was started from.
std::expected<std::unique_ptr<shell::Updater>, std::string> make_updater(
    const shell::AppContext& context, const std::optional<std::filesystem::path>& program) {
  // Without a known program path no updater can be made, and the updater plugin receives this
  // error instead.
  if (!program) return std::unexpected("the program's own folder is not known");
  return update::make_site_updater(context, program->parent_path());
}

void register_plugins(shell::AppBuilder& builder) {
  using WindowState = shell::WindowStatePlugin;
  // Start at login relaunches with "--background", which started_in_background recognises.
  // Visibility is not among the remembered window flags, and the two output labels keep no saved
  // state.
  builder
      .plugin(shell::SingleInstancePlugin{
          .on_second_instance =
              [](shell::App& app, std::vector<std::string> arguments,
                 std::string /*working_folder*/) { on_second_instance(app, arguments); }})
      .plugin(shell::DeepLinkPlugin{})
      .plugin(WindowState{.remembered = WindowState::size | WindowState::position |
                                        WindowState::maximized | WindowState::decorations |
                                        WindowState::fullscreen,
                          .excluded_labels = {"out-audience", "out-stage"},
                          .file_name = ".window-state.json"})
      .plugin(shell::OpenerPlugin{})
      .plugin(shell::DialogPlugin{})
      .plugin(shell::StartAtLoginPlugin{.launch_arguments = {"--background"}})
      .plugin(shell::NotificationPlugin{})
      .plugin(shell::UpdaterPlugin{
          .make = [program = platform::program_path()](const shell::AppContext& context) {
            // platform::program_path() is evaluated once, when the plugins are registered, and the
            // factory reuses that result each time it runs.
            return make_updater(context, program);
          }});
}

// The context is one large construction: it gets a thread with a stack of its own.
std::optional<shell::AppContext> build_context_on_its_own_thread(shell::AssetTable assets,
                                                                 int& exit_code) {
  std::optional<shell::AppContext> context;
  std::string failure;
  // context and failure are filled through references and read only after this call returns.
  auto ran = platform::run_on_thread_with_stack(kContextThreadStack, [&] {
    try {
      context = config::build_app_context(std::move(assets));
    } catch (const std::exception& error) {
      // The text starts with ": " so that it can be appended directly to the log line below.
      failure = std::string(": ") + error.what();
    }
  });
  // The thread itself could not be created, so nothing was built and only the thread error is
  // logged.
  if (!ran) {
    log::line("", "unable to create thread with 8MiB stack: " + ran.error());
    exit_code = kFailedStartExitCode;
    return std::nullopt;
  }
  // This happens when the build threw. exit_code is set here, and the empty optional tells the
  // caller to return it.
  if (!context) {
    log::line("", "the application context failed during creation" + failure);
    exit_code = kFailedStartExitCode;
  }
  return context;
}

}  // namespace

int app_main(shell::Backend& backend, const std::vector<std::string>& arguments) {
  return app_main(backend, arguments, make_shared_state());
}

int app_main(shell::Backend& backend, const std::vector<std::string>& arguments,
             SharedState shared) {
  const bool background = started_in_background(arguments);

  shell::AppBuilder builder;
  register_plugins(builder);
  builder.manage(shared.ctl).manage(shared.upd).manage(shared.frames).manage(shared.power);
  builder.on_command = [engine = shared.engine](shell::App& app, shell::CommandCall call) {
    return dispatch_command(app, std::move(call), engine);
  };
  builder.setup = [shared, background](shell::App& app) {
    // Setup runs in the instance that goes on running only, never in a start that hands over.
    update::start_program_folder_tidy(platform::program_path());
    return setup_app(app, shared, background);
  };
  builder.on_menu = [engine = shared.engine](shell::App& app, const std::string& id) {
    handle_menu_event(app, id, engine);
  };

  int exit_code = 0;
  auto context = build_context_on_its_own_thread(config::build_asset_table(), exit_code);
  // Both failure paths in the helper have already logged and set exit_code.
  if (!context) return exit_code;

  // builder and context are moved into the backend and must not be used after this.
  auto app = backend.build(std::move(builder), std::move(*context));
  if (!app) {
    log::line("", "error while building Veyla: " + app.error());
    return kFailedStartExitCode;
  }
  const int loop_exit_code = (*app)->run([shared](shell::App& running, shell::RunEvent& event) {
    handle_run_event(running, event, shared);
  });
  // The application goes next; no tick may run against it. Usually stopped by the Exit event.
  stop_workers(shared);
  return loop_exit_code;
}

}  // namespace veyla::program
