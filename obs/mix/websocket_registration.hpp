#pragma once

#include <callback/proc.h>

#include "mix/websocket_api.hpp"

namespace tolvaren::mix {

// Finds obs-websocket's procedure handler once and keeps it in `ws_handler`; false while
// obs-websocket is not loaded.
bool ensure_websocket_ph(proc_handler_t*& ws_handler);

// Registers `vendor` with one request `type` answered by `callback`; false when obs-websocket
// is absent or refuses either registration.
bool register_vendor_request(proc_handler_t*& ws_handler, const char* vendor, const char* type,
                             websocket_api::RequestFunction callback);

}  // namespace tolvaren::mix
