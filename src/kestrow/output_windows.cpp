/*
 * Opens the stage or projector output window, full screen and frameless, on a monitor picked from
 * the request's "screen" query, or moves an open one there. screen_number parses the first
 * "screen" pair, and chosen_monitor maps it to a monitor. open_projector_window then either moves
 * the window with that label or builds one from output_window_spec, on the engine's page with the
 * request's query replaced by "app=1". The window's navigation handler lets it load only the
 * engine's pages.
 */
#include "kestrow/output_windows.hpp"

#include <charconv>

#include "common/log.hpp"
#include "kestrow/engine_pages.hpp"

namespace veyla::kestrow {

namespace {

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  // from_chars takes no sign, so one leading '+' is stripped by hand: "+1" gives 1, while "-1"
  // still fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Partial parses such as "1.0", and values past 18446744073709551615, give no number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void move_to(shell::Window& window, const std::optional<shell::Monitor>& monitor) {
  (void)window.set_fullscreen(false);
  // Moves use the monitor's physical coordinates directly. With no monitor the window only leaves
  // and re-enters full screen and is shown where it is.
  if (monitor) (void)window.set_position(monitor->x, monitor->y);
  (void)window.set_fullscreen(true);
  (void)window.show();
}

shell::WindowSpec output_window_spec(const EngineClient& engine, const std::string& label,
                                     bool stage, Url page,
                                     const std::optional<shell::Monitor>& monitor) {
  std::optional<shell::LogicalPosition> position;
  // The spec takes logical pixels: a monitor at x 1920 with scale 1.5 gives 1280. Without a
  // monitor the position stays unset.
  if (monitor) {
    position = shell::LogicalPosition{monitor->x / monitor->scale_factor,
                                      monitor->y / monitor->scale_factor};
  }
  return shell::WindowSpec{
      .label = label,
      .content = std::move(page),
      .title = stage ? "Stage screen \u00b7 Veyla" : "Projector \u00b7 Veyla",
      .inner_size = {960, 540},
      .position = position,
      .decorations = false,
      .on_navigation =
          [engine](const shell::Navigation& navigation) {
            return projector_navigation_guard(engine, navigation.url);
          },
  };
}

}  // namespace

std::optional<std::uint64_t> screen_number(const Url& url) {
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == "screen") return unsigned_decimal(value);
  }
  return std::nullopt;
}

std::optional<shell::Monitor> chosen_monitor(const std::vector<shell::Monitor>& monitors,
                                             std::optional<std::uint64_t> number) {
  if (monitors.empty()) return std::nullopt;
  // An absent number, or one past the end, picks the last monitor: with two monitors, 5 gives
  // index 1.
  if (number && *number < monitors.size()) return monitors[*number];
  return monitors.back();
}

void open_projector_window(shell::App& app, const EngineClient& engine, const Url& url) {
  // Any path other than /out/stage makes the projector, labelled out-audience.
  const bool stage = url.path() == "/out/stage";
  const std::string label = stage ? "out-stage" : "out-audience";
  // A failed monitor query is treated like having no monitors.
  const auto monitors = app.monitors().value_or(std::vector<shell::Monitor>{});
  const auto monitor = chosen_monitor(monitors, screen_number(url));

  // An open window with the same label is only moved; its page is not reloaded.
  if (auto open = app.window(label)) return move_to(*open, monitor);

  // The request's own query, the screen number with it, stays behind.
  auto page = engine_page_url(engine, url.path() + "?app=1");
  if (!page) return log::line("", page.error());
  auto built =
      app.build_window(output_window_spec(engine, label, stage, std::move(*page), monitor));
  if (!built) return log::line("", "Couldn't open the " + label + " window: " + built.error());
  (void)(*built)->set_fullscreen(true);
}

bool projector_navigation_guard(const EngineClient& engine, const Url& url) {
  return is_engine_page(url, engine);
}

}  // namespace veyla::kestrow
