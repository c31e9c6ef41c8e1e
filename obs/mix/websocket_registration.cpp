#include "mix/websocket_registration.hpp"

#include <obs.h>

namespace tolvaren::mix {

bool ensure_websocket_ph(proc_handler_t*& ws_handler) {
  if (ws_handler != nullptr) return true;
  calldata_t data{};
  if (!proc_handler_call(obs_get_proc_handler(), websocket_api::kGetProcHandler, &data)) {
    blog(LOG_DEBUG,
         "Unable to fetch obs-websocket proc handler object. obs-websocket not installed?");
  }
  ws_handler = static_cast<proc_handler_t*>(calldata_ptr(&data, "ph"));
  calldata_free(&data);
  return ws_handler != nullptr;
}

bool register_vendor_request(proc_handler_t*& ws_handler, const char* vendor, const char* type,
                             websocket_api::RequestFunction callback) {
  if (!ensure_websocket_ph(ws_handler)) return false;

  calldata_t vendor_data{};
  calldata_set_string(&vendor_data, "name", vendor);
  proc_handler_call(ws_handler, websocket_api::kVendorRegister, &vendor_data);
  void* registered = calldata_ptr(&vendor_data, "vendor");
  calldata_free(&vendor_data);
  if (registered == nullptr) return false;

  // obs-websocket copies the pair during the call.
  websocket_api::RequestCallback request{callback, nullptr};
  calldata_t request_data{};
  calldata_set_string(&request_data, "type", type);
  calldata_set_ptr(&request_data, "callback", &request);
  calldata_set_ptr(&request_data, "vendor", registered);
  proc_handler_call(ws_handler, websocket_api::kVendorRequestRegister, &request_data);
  const bool success = calldata_bool(&request_data, "success");
  calldata_free(&request_data);
  return success;
}

}  // namespace tolvaren::mix
