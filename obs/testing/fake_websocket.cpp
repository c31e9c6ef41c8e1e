/*
 * Registers obs_websocket_api_get_ph on libobs's global handler, so code looking for obs-websocket
 * gets this object's own handler, which takes vendor and request registrations. The vendor pointer
 * handed back is the FakeWebsocket itself. A request is stored only when that same pointer comes
 * back with it and the answer is accepts. call then runs a stored callback with fresh, empty
 * request data.
 */
#include "testing/fake_websocket.hpp"

#include <stdexcept>

namespace tolvaren::obs_testing {

FakeWebsocket::FakeWebsocket(Answer answer) : answer_(answer), handler_(proc_handler_create()) {
  proc_handler_add(obs_get_proc_handler(), "void obs_websocket_api_get_ph(out ptr ph)", get_ph,
                   this);
  proc_handler_add(handler_, "void vendor_register(in string name, out ptr vendor)",
                   vendor_register, this);
  proc_handler_add(handler_,
                   "void vendor_request_register(in ptr vendor, in string type, in ptr callback, "
                   "out bool success)",
                   vendor_request_register, this);
}

FakeWebsocket::~FakeWebsocket() { proc_handler_destroy(handler_); }

OBSDataAutoRelease FakeWebsocket::call(const std::string& type) const {
  const auto request = requests_.find(type);
  // Asking for an unregistered type is treated as a test error, not answered with an empty
  // response.
  if (request == requests_.end()) throw std::logic_error("no request registered as " + type);
  OBSDataAutoRelease request_data = obs_data_create();
  OBSDataAutoRelease response_data = obs_data_create();
  request->second.callback(request_data, response_data, request->second.private_data);
  return response_data;
}

void FakeWebsocket::get_ph(void* self, calldata_t* data) {
  calldata_set_ptr(data, "ph", static_cast<FakeWebsocket*>(self)->handler_);
}

void FakeWebsocket::vendor_register(void* self, calldata_t* data) {
  auto* websocket = static_cast<FakeWebsocket*>(self);
  // A refusal leaves `vendor` unset in the call data and vendor_ unchanged.
  if (websocket->answer_ == Answer::refuses_vendor) return;
  websocket->vendor_ = calldata_string(data, "name");
  calldata_set_ptr(data, "vendor", websocket);
}

void FakeWebsocket::vendor_request_register(void* self, calldata_t* data) {
  auto* websocket = static_cast<FakeWebsocket*>(self);
  // A request is refused for any vendor pointer other than this object, as happens when vendor
  // registration was refused.
  const bool accepted =
      websocket->answer_ == Answer::accepts && calldata_ptr(data, "vendor") == websocket;
  if (accepted) {
    const auto* callback =
        static_cast<const websocket_api::RequestCallback*>(calldata_ptr(data, "callback"));
    // The callback struct is copied into the map, and a repeated type replaces the earlier entry.
    websocket->requests_[calldata_string(data, "type")] = *callback;
  }
  calldata_set_bool(data, "success", accepted);
}

}  // namespace tolvaren::obs_testing
