#pragma once

#include <atomic>

#include "common/guarded.hpp"
#include "common/url.hpp"
#include "kestrow/ctl.hpp"
#include "main/frame_hosts.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "update/upd.hpp"

namespace veyla::program {

// Decides whether the main window, or a frame in it, may load the URL. A refused page goes to the
// system instead, and is marked for a reload when the user comes back. A refused frame is only
// blocked: the reload would refuse it again, and send it out once more.
bool main_navigation_guard(shell::App& app, const shell::Navigation& navigation,
                           Guarded<FrameHosts>& frames, std::atomic<bool>& reload_pending);

// No page of the main window opens a window of the program: the URL goes to the system.
void main_new_window(shell::App& app, const Url& url);

std::string focus_reload_script();

// Focus changes feed the update rules and the pending reload; a close hides the window while
// the engine link is on.
void on_main_window_event(shell::Window& main, shell::WindowEvent& event, Guarded<update::Upd>& upd,
                          std::atomic<bool>& reload_pending, Guarded<kestrow::Ctl>& ctl,
                          Clock& clock);

}  // namespace veyla::program
