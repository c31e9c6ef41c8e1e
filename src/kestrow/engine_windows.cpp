/*
 * Opens the app's windows that show the engine's own pages and routes links from those pages. Each
 * window is built from an EnginePageWindow. Its callbacks keep navigation on engine pages and send
 * other URLs to the external opener. They route new-window requests by path to the sound,
 * projector, media or Nimbrel openers. Opening a label that is already open brings that window
 * forward and reloads it rather than building a second one.
 */
#include "kestrow/engine_windows.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "kestrow/engine_pages.hpp"
#include "kestrow/media_window.hpp"
#include "kestrow/orvet_close_guard.hpp"
#include "kestrow/output_windows.hpp"
#include "kestrow/screens.hpp"
#include "kestrow/sibling_apps.hpp"
#include "site/site_urls.hpp"

namespace veyla::kestrow {

namespace {

shell::WindowSpec engine_window_spec(shell::App& app, const EngineClient& engine,
                                     const EnginePageWindow& page, Url url) {
  return shell::WindowSpec{
      .label = std::string(page.label),
      .content = std::move(url),
      .title = std::string(page.title),
      .inner_size = page.size,
      .min_inner_size = page.min_size,
      .on_navigation =
          [&app, engine](const shell::Navigation& navigation) {
            // The callbacks hold `app` by reference and `engine` by copy, so the app must outlive
            // the window.
            return engine_navigation_guard(app, engine, navigation);
          },
      .on_new_window = [&app,
                        engine](const Url& target) { engine_new_window(app, engine, target); },
      .on_page_load = [&app](shell::Window& window, const Url&) { inject_screens(app, window); },
  };
}

bool asks_for_sound(const Url& url) {
  // Any view=sound pair anywhere in the query counts. "?a=1&view=sound" matches, but "?view=Sound"
  // does not.
  return std::ranges::any_of(url.query_pairs(), [](const auto& pair) {
    return pair.first == "view" && pair.second == "sound";
  });
}

void log_failure(const shell::Result& opened) {
  // Success is silent; only a failure's message is logged.
  if (!opened) log::line("", opened.error());
}

}  // namespace

// Each step's failure is ignored, so a window that cannot take focus is still shown.
void bring_forward(shell::Window& window) {
  (void)window.show();
  (void)window.unminimize();
  (void)window.set_focus();
}

shell::Result open_engine_window(shell::App& app, const EngineClient& engine,
                                 const EnginePageWindow& page) {
  const std::string label(page.label);
  // An open window is reloaded at its current location. The page's path is not applied to it.
  if (auto open = app.window(label)) {
    bring_forward(*open);
    (void)open->eval("location.reload()");
    return {};
  }
  auto url = engine_page_url(engine, page.path);
  if (!url) return std::unexpected(url.error());
  auto built = app.build_window(engine_window_spec(app, engine, page, std::move(*url)));
  // The message names the label, e.g. "Couldn't open the <label> window: " followed by the build
  // error.
  if (!built) return std::unexpected("Couldn't open the " + label + " window: " + built.error());
  // Looked up again: the window may already have gone, and then goes without its guard.
  if (label == ORVET_WINDOW.label) {
    // The close guard is added only to an Orvet window built by this call, never to a reused one.
    if (auto orvet = app.window(label)) guard_orvet_window(app, orvet, engine);
  }
  return {};
}

shell::Result open_orvet_window(shell::App& app, const EngineClient& engine) {
  return open_engine_window(app, engine, ORVET_WINDOW);
}

shell::Result open_nimbrel_window(shell::App& app, const EngineClient& engine) {
  return open_engine_window(app, engine, NIMBREL_WINDOW);
}

shell::Result open_orvet_app(shell::App& app, const EngineClient& engine) {
  return open_sibling_app(
      app, ORVET_APP, [engine](shell::App& running) { return open_orvet_window(running, engine); });
}

shell::Result open_nimbrel_app(shell::App& app, const EngineClient& engine) {
  return open_sibling_app(app, NIMBREL_APP, [engine](shell::App& running) {
    return open_nimbrel_window(running, engine);
  });
}

void open_sound_window(shell::App& app, const EngineClient& engine) {
  // Unlike open_engine_window, an open sound window is brought forward but not reloaded.
  if (auto open = app.window(std::string(SOUND_WINDOW.label))) return bring_forward(*open);
  log_failure(open_engine_window(app, engine, SOUND_WINDOW));
}

void launch_nimbrel_task(shell::App& app, const EngineClient& engine) {
  log_failure(open_nimbrel_app(app, engine));
}

bool engine_navigation_guard(shell::App& app, const EngineClient& engine,
                             const shell::Navigation& navigation) {
  if (is_engine_page(navigation.url, engine)) return true;
  // Only a top-level navigation opens the URL outside. A frame leaving the engine is just blocked.
  if (navigation.main_frame) site::open_external(app, navigation.url);
  return false;
}

void engine_new_window(shell::App& app, const EngineClient& engine, const Url& url) {
  // URLs off the engine's host and port go outside; the path checks apply only to engine pages.
  if (!is_engine_page(url, engine)) return site::open_external(app, url);
  const auto& path = url.path();
  // "/orvet?view=sound" opens the sound window. "/orvet" without it falls through to the external
  // opener.
  if (path == "/orvet" && asks_for_sound(url)) {
    // Each opener runs through app.spawn, not inside this callback. The lambdas copy `engine` and
    // `url` but hold `app` by reference.
    app.spawn([&app, engine] { open_sound_window(app, engine); });
  } else if (path == "/out/audience" || path == "/out/stage") {
    app.spawn([&app, engine, url] { open_projector_window(app, engine, url); });
  } else if (path == "/veyla-media") {
    app.spawn([&app, engine] { open_media_window(app, engine); });
  } else if (path == "/nimbrel") {
    app.spawn([&app, engine] { launch_nimbrel_task(app, engine); });
  } else {
    site::open_external(app, url);
  }
}

}  // namespace veyla::kestrow
