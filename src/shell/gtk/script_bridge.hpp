#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/command.hpp"
#include "shell/gtk/main_thread.hpp"

namespace veyla::shell::gtk {

// The bridge from page scripts to native commands. The page's top frame gets
// `window.__TW_INVOKE__(name, args)`, which returns a Promise; the call travels through a script
// world of the shell's own, which the page cannot reach, to the message handler. Frames get
// nothing, so a call always comes from the top page, and the native side names the caller from
// the web view itself.

// Adds the bridge's scripts and message handler to a web view's content manager. `on_message`
// runs on the GTK thread for each call, with the call's text and the reply to answer it.
void install_script_bridge(
    WebKitUserContentManager* manager,
    std::function<void(const std::string& call, JSCValue* message, WebKitScriptMessageReply*)>
        on_message);

// Adds a script that runs at the start of every document of the top frame only, in the page's
// own world (`world` null) or in a world of that name.
void add_document_start_script(WebKitUserContentManager* manager, const std::string& source,
                               const char* world = nullptr);

struct BridgeCall {
  std::uint64_t id = 0;
  std::string name;
  nlohmann::json args;  // the page's arguments; an empty object when it gave none
};

// Reads a call as the bridge's script sends it.
std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view text);

// The answer to call `id` as the bridge's script expects it.
std::string bridge_answer(std::uint64_t id, const Responder::Answer& answer);

// A page's reply held until its command answers, maybe from another thread. It is only sent,
// and only released, on the GTK thread.
class PendingReply {
 public:
  static std::shared_ptr<PendingReply> hold(WebKitScriptMessageReply* reply, JSCValue* message,
                                            MainThread& main_thread);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const std::string& answer);  // GTK thread

 private:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace veyla::shell::gtk
