#pragma once

#include <memory>
#include <string>

#include "shell/keep_awake.hpp"

namespace veyla::shell::gtk {

// Keeps the system awake with a logind inhibitor lock ("idle", "block") on the system bus, held
// while its descriptor stays open and withdrawn by closing it; `who` and `why` are what logind
// shows for the lock. Staying awake while already awake asks nothing new. The system bus is the
// one GDBus finds (DBUS_SYSTEM_BUS_ADDRESS when set), reached at the first request, never on
// construction. Calls may block on the bus: make them from one worker thread, never the UI's.
// The lock is withdrawn when the value goes.
std::unique_ptr<KeepAwake> logind_keep_awake(std::string who, std::string why);

}  // namespace veyla::shell::gtk
