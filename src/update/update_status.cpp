/*
 * Answers what pages and the updater ask about updates. It gives a JSON status that joins the
 * `Upd` fields with the window's quietness and the engine's business, the quietness test itself,
 * and the setting of the tray item.
 */
#include "update/update_status.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "common/log.hpp"
#include "kestrow/engine_state.hpp"

namespace veyla::update {

namespace {

template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

UpdateStatus update_status_json(shell::App& app, Guarded<Upd>& upd, Guarded<kestrow::Ctl>& ctl) {
  // is_app_quiet locks `upd` itself, so quiet and busy are asked before `state` takes the lock.
  const bool quiet = is_app_quiet(app, upd);
  const bool busy = kestrow::engine_busy(ctl);
  const auto version = app.context().package.version.to_string();
  auto state = upd.lock();
  return UpdateStatus{
      {"available", or_null(state->available)},
      {"busy", busy},
      {"checked_at", or_null(state->checked_at)},
      {"checking", state->checking},
      {"error", state->error},
      {"installing", state->installing},
      {"notes", or_null(state->notes)},
      {"quiet", quiet},
      {"ready", state->ready},
      {"version", version},
  };
}

bool is_app_quiet(shell::App& app, Guarded<Upd>& upd) {
  // Asked before the lock: the window system is never called with `Upd` held.
  std::optional<bool> visible;
  if (auto main = app.window("main")) {
    if (auto answer = main->is_visible()) visible = *answer;
  }
  const auto now = app.clock().now();
  auto state = upd.lock();
  // A missing main window, or one whose visibility could not be read, counts as quiet.
  if (!visible || !*visible) return true;
  if (state->focused || !state->focus_changed_at) return false;
  // The gap is floored to whole seconds: 1,799.9 s gives 1,799 s, which is still short of
  // kQuietAfter.
  const auto unfocused = std::chrono::floor<std::chrono::seconds>(now - *state->focus_changed_at);
  return unfocused >= kQuietAfter;
}

void set_update_tray_item(Guarded<Upd>& upd, std::string text, bool enabled) {
  // The pointer is copied and the lock is dropped at the end of this statement, so the item's
  // setters run unlocked.
  std::shared_ptr<shell::MenuItem> item = upd.lock()->tray_item;
  if (!item) return;
  (void)item->set_text(std::move(text));
  (void)item->set_enabled(enabled);
}

void log_update(std::string_view message) { log::line("update", message); }

}  // namespace veyla::update
