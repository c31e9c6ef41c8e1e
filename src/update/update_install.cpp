#include "update/update_install.hpp"

#include <utility>

#include "kestrow/engine_state.hpp"
#include "kestrow/supervisor.hpp"
#include "update/update_status.hpp"
#include "update/update_threads.hpp"

namespace veyla::update {

namespace {

void fail_install(const std::string& message, Guarded<kestrow::Ctl>& ctl, Guarded<Upd>& upd) {
  log_update("install failed: " + message);
  end_failed_install(*upd.lock(), "Couldn't install the update: " + message);
  set_update_tray_item(upd, "Restart to update", false);
  kestrow::release_engine_after_update(ctl);
}

}  // namespace

InstallAnswer start_update_install(shell::App& app, Shared<Upd> upd, Shared<kestrow::Ctl> ctl,
                                   const kestrow::EngineClient& engine) {
  if (kestrow::engine_busy(*ctl)) return std::unexpected(std::string(kBusyRefusal));
  std::optional<InstallJob> job;
  {
    auto state = upd->lock();
    if (!state->installing) {
      job = begin_install(*state);
      if (!job) return std::unexpected(std::string(kNothingDownloaded));
    }
  }
  if (!job) return update_status_json(app, *upd, *ctl);

  const std::string version = job->version;
  log_update("installing " + version);
  auto started = start_one_off_thread(
      "update-install", [job = std::move(*job), handle = app.handle(), ctl, upd, engine]() mutable {
        run_update_install(std::move(job), handle, *ctl, *upd, engine);
      });
  if (!started) {
    // Left set, `installing` would block every later check and installation.
    abandon_install(*upd->lock());
    return std::unexpected("Couldn't start the installation: " + started.error());
  }
  return nlohmann::json{{"available", version}, {"installing", true}};
}

void run_update_install(InstallJob job, const shell::AppHandle& app, Guarded<kestrow::Ctl>& ctl,
                        Guarded<Upd>& upd, const kestrow::EngineClient& engine) {
  // The program's end waits for this stop; it would stop the engine itself anyway.
  const bool running = app.with([&ctl, &engine](shell::App& live) {
    kestrow::stop_engine_for_update(ctl, engine, live.clock());
  });
  if (!running) return;

  auto updater = build_updater(app);
  auto installed = updater ? (*updater)->install(job.release, job.package)
                           : std::expected<void, std::string>(std::unexpected(updater.error()));
  if (!installed) return fail_install(installed.error(), ctl, upd);
  log_installed_restarting();
  app.with([](shell::App& live) { live.restart(); });
}

void log_installed_restarting() { log_update("installed, restarting"); }

}  // namespace veyla::update
