#pragma once

#include <string_view>

#include "common/url.hpp"
#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// A window that shows one of the engine's pages; one window per label. The four rows below are
// the windows the engine's pages get.
struct EnginePageWindow {
  std::string_view label;
  std::string_view title;
  std::string_view path;  // may carry a query
  shell::LogicalSize size;
  shell::LogicalSize min_size;
};

inline constexpr EnginePageWindow SETUP_WINDOW{
    "kestrow", "Kestrow setup \u00b7 Veyla", "/", {1140, 860}, {760, 520}};
inline constexpr EnginePageWindow ORVET_WINDOW{
    "orvet", "Orvet \u00b7 Veyla", "/orvet", {1280, 860}, {760, 520}};
inline constexpr EnginePageWindow NIMBREL_WINDOW{
    "nimbrel", "Nimbrel \u00b7 Veyla", "/nimbrel", {1440, 900}, {760, 520}};
inline constexpr EnginePageWindow SOUND_WINDOW{
    "orvet-sound", "Orvet sound \u00b7 Veyla", "/orvet?view=sound", {900, 560}, {420, 400}};

// Shows, unminimizes and focuses the window, in this order, each outcome ignored.
void bring_forward(shell::Window& window);

// Opens the page's window, or brings an open one forward and reloads its page. Does not wait for
// the page. Runs on any thread; fails with "Couldn't open the <label> window: ..." when the shell
// can't build it.
shell::Result open_engine_window(shell::App& app, const EngineClient& engine,
                                 const EnginePageWindow& page);
shell::Result open_orvet_window(shell::App& app, const EngineClient& engine);
shell::Result open_nimbrel_window(shell::App& app, const EngineClient& engine);

// The installed Orvet or Nimbrel program, started on a thread of its own; without one, its engine
// page's window.
shell::Result open_orvet_app(shell::App& app, const EngineClient& engine);
shell::Result open_nimbrel_app(shell::App& app, const EngineClient& engine);

// Task bodies: failures are written to standard error as a line of their own.
// The sound window is brought forward without a reload when it is open.
void open_sound_window(shell::App& app, const EngineClient& engine);
// Nimbrel's own program, or its engine page when the program isn't installed.
void launch_nimbrel_task(shell::App& app, const EngineClient& engine);

// The handlers every engine window gets; they run on the event loop and never block.
// Engine pages stay in the window; anything else the top page asks for goes to the system, and a
// frame's is refused quietly.
bool engine_navigation_guard(shell::App& app, const EngineClient& engine,
                             const shell::Navigation& navigation);
// A page's new window becomes one of the program's windows (as a task), a companion program, or
// a page in the system browser. The shell's own new window is always refused.
void engine_new_window(shell::App& app, const EngineClient& engine, const Url& url);

}  // namespace veyla::kestrow
