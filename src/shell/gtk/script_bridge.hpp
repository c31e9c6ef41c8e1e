#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/url.hpp"
#include "shell/bridge_call.hpp"
#include "shell/gtk/main_thread.hpp"

namespace veyla::shell::gtk {

// The bridge from page scripts to native commands. The page's top frame gets
// `window.__TW_INVOKE__(name, args)`, which returns a Promise; the call travels through a script
// world of the shell's own, which the page cannot reach, to the message handler. Frames get
// nothing, so a call always comes from the top page, and the bridge's world names that page with
// each call: the call is judged by the page that made it, even when the window shows another one
// by the time it is handled.

// The script world of the bridge's own scripts, and the message handler that exists only there.
inline constexpr const char* kBridgeWorld = "veyla-bridge";
inline constexpr const char* kBridgeHandler = "veylaInvoke";

// A call from a page as the bridge hands it on: the page that sent it, as the bridge's own script
// world saw it when the call was made, and the call, or why it cannot be read.
struct BridgeMessage {
  std::uint64_t id = 0;
  std::optional<Url> sender;
  std::expected<BridgeCall, std::string> call;
};

// Adds the bridge's scripts and message handler to a web view's content manager. `on_message`
// runs on the GTK thread for each call, with the reply to answer it. A message without a call id
// never reaches it: no page waits for an answer to it.
void install_script_bridge(
    WebKitUserContentManager* manager,
    std::function<void(BridgeMessage, WebKitScriptMessageReply*)> on_message);

// Adds a script that runs at the start of every document of the top frame only, in the page's
// own world (`world` null) or in a world of that name.
void add_document_start_script(WebKitUserContentManager* manager, const std::string& source,
                               const char* world = nullptr);

// A page's reply held until its command answers, maybe from another thread, however late. It
// holds no JSC value or context: WebKit reads a message in a JSC context of its own, which it
// drops once unused for a while (10 s in WebKit 2.50) and replaces, and takes a reply value only
// from the context it uses at that moment. So the answer goes back as a text, which needs none.
// It is only sent, and only released, on the GTK thread.
class PendingReply {
 public:
  static std::shared_ptr<PendingReply> hold(WebKitScriptMessageReply* reply,
                                            MainThread& main_thread);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The answer, as the reply's error message: the one way to send a reply without a JSC value.
  // The bridge's script takes it for the answer it is.
  void send(const std::string& answer);  // GTK thread

 private:
  explicit PendingReply(WebKitScriptMessageReply* reply);

  WebKitScriptMessageReply* reply_;
};

}  // namespace veyla::shell::gtk
