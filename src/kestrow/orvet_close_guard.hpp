#pragma once

#include <memory>

#include "kestrow/engine_client.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// Attaches the close guard to the Orvet window.
void guard_orvet_window(shell::App& app, const std::shared_ptr<shell::Window>& orvet,
                        const EngineClient& engine);

// The Orvet window's event handler: a close request keeps the window open and hands the decision
// to a guard thread of its own. Other events are ignored. Never blocks.
void on_orvet_window_event(const shell::AppHandle& app, const std::weak_ptr<shell::Window>& orvet,
                           const EngineClient& engine, shell::WindowEvent& event);

// The guard thread: while Orvet is live (and its own program doesn't have it) a dialog asks the
// user to end the livestream first and the window stays; otherwise Orvet is stopped (unless its
// program has it), the engine is told that the page window closed, and the sound window and the
// Orvet window go. Blocks for the engine's answers (about 40 s at the most).
void close_orvet_window(const shell::AppHandle& app, const std::shared_ptr<shell::Window>& orvet,
                        const EngineClient& engine);

}  // namespace veyla::kestrow
