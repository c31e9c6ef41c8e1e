#pragma once

#include <map>
#include <obs.hpp>
#include <string>

#include "mix/websocket_api.hpp"

namespace tolvaren::obs_testing {

// Stands in for obs-websocket: a procedure handler of its own, found through libobs's global
// handler, that takes vendor and request registrations the way obs-websocket does and lets the
// test call the registered requests. Create it after libobs has started.
class FakeWebsocket {
 public:
  enum class Answer { accepts, refuses_vendor, refuses_request };

  explicit FakeWebsocket(Answer answer = Answer::accepts);
  FakeWebsocket(const FakeWebsocket&) = delete;
  FakeWebsocket& operator=(const FakeWebsocket&) = delete;
  ~FakeWebsocket();

  // The vendor registered last ("" for none) and its requests.
  const std::string& vendor() const { return vendor_; }
  bool has_request(const std::string& type) const { return requests_.contains(type); }

  // Runs a registered request with empty request data and returns its response data.
  OBSDataAutoRelease call(const std::string& type) const;

 private:
  static void get_ph(void* self, calldata_t* data);
  static void vendor_register(void* self, calldata_t* data);
  static void vendor_request_register(void* self, calldata_t* data);

  Answer answer_;
  proc_handler_t* handler_;
  std::string vendor_;
  std::map<std::string, websocket_api::RequestCallback> requests_;
};

}  // namespace tolvaren::obs_testing
