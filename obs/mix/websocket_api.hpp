#pragma once

#include <obs-data.h>

// What tolvaren-mix uses of obs-websocket's vendor API. obs-websocket is reached only through
// libobs procedure handlers, so these names and shapes are the whole contract.
namespace tolvaren::websocket_api {

// On libobs's global handler; outputs `ph`, obs-websocket's own procedure handler.
inline constexpr char kGetProcHandler[] = "obs_websocket_api_get_ph";
// Takes `name` (a string); outputs `vendor`, an opaque pointer, empty on failure.
inline constexpr char kVendorRegister[] = "vendor_register";
// Takes `vendor`, `type` (a string) and `callback` (a pointer to a RequestCallback); outputs
// `success`.
inline constexpr char kVendorRequestRegister[] = "vendor_request_register";

using RequestFunction = void (*)(obs_data_t* request_data, obs_data_t* response_data,
                                 void* private_data);

struct RequestCallback {
  RequestFunction callback;
  void* private_data;
};

}  // namespace tolvaren::websocket_api
