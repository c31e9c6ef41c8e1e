#include "shell/gtk/script_bridge.hpp"

#include <string_view>
#include <utility>

#include "shell/gtk/glib/signal.hpp"

namespace veyla::shell::gtk {

namespace {

// The page's side, in the page's own script world: each call becomes a DOM event carrying JSON
// text, the one kind of value that crosses between script worlds unchanged. The id is written
// first, so it can be read even where the rest cannot. The bridge takes a call by cancelling its
// event; a call that nothing took is rejected here, as nothing would ever answer it.
constexpr const char* kPageScript = R"JS((function () {
  var pending = new Map();
  var last = 0;
  document.addEventListener("veyla:answer", function (event) {
    var answer = JSON.parse(event.detail);
    var call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value); else call.reject(answer.error);
  });
  Object.defineProperty(window, "__TW_INVOKE__", {
    value: function (name, args) {
      return new Promise(function (resolve, reject) {
        var id = ++last;
        var text = JSON.stringify({ id: id, name: String(name), args: args === undefined ? {} : args });
        pending.set(id, { resolve: resolve, reject: reject });
        var call = new CustomEvent("veyla:call", { detail: text, cancelable: true });
        if (document.dispatchEvent(call)) {
          pending.delete(id);
          reject("the call did not reach the desktop bridge");
        }
      });
    }
  });
})();)JS";

// The shell's side, in the bridge's world: the only place where the message handler exists, and
// where the page's address is one that the page's own scripts cannot dress up. The message is one
// string, the address and the call on either side of the first line feed (a serialised URL has
// none): a string crosses to the shell far faster than an object. The answer comes back as the
// text of the reply's error (see PendingReply::send); a reply without one is no answer.
constexpr const char* kBridgeScript =
    R"JS(document.addEventListener("veyla:call", function (event) {
  if (typeof event.detail !== "string") return;
  var message = location.href + "\n" + event.detail;
  window.webkit.messageHandlers.veylaInvoke.postMessage(message).catch(function (answer) {
    if (answer instanceof Error) {
      document.dispatchEvent(new CustomEvent("veyla:answer", { detail: answer.message }));
    }
  });
  event.preventDefault();
});)JS";

using MessageHandler = std::function<void(BridgeMessage, WebKitScriptMessageReply*)>;

// A call, or why it cannot be read, whose id is known.
BridgeMessage bridged(std::expected<BridgeCall, BridgeCallError> call, std::optional<Url> sender) {
  if (!call) {
    return {*call.error().id, std::move(sender), std::unexpected(std::move(call.error().message))};
  }
  const auto id = call->id;
  return {id, std::move(sender), std::move(*call)};
}

gboolean on_script_message(JSCValue* message, WebKitScriptMessageReply* reply,
                           const MessageHandler& on_message) {
  if (!jsc_value_is_string(message)) return FALSE;
  g_autofree char* posted = jsc_value_to_string(message);
  const std::string_view text(posted);
  const auto sender_end = text.find('\n');
  if (sender_end == std::string_view::npos) return FALSE;
  const auto sender = text.substr(0, sender_end);
  auto call = parse_bridge_call(text.substr(sender_end + 1));
  // Not written by the bridge's page script: no promise waits for it, and it gets no answer.
  if (!call && !call.error().id) return TRUE;
  on_message(bridged(std::move(call), Url::parse(sender)), reply);
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* manager, MessageHandler on_message) {
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
      manager, signal.c_str(),
      [on_message = std::move(on_message)](WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply) {
        return on_script_message(message, reply, on_message);
      });
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler,
                                                                         kBridgeWorld);
  add_document_start_script(manager, kPageScript);
  add_document_start_script(manager, kBridgeScript, kBridgeWorld);
}

void add_document_start_script(WebKitUserContentManager* manager, const std::string& source,
                               const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

PendingReply::PendingReply(WebKitScriptMessageReply* reply)
    : reply_(webkit_script_message_reply_ref(reply)) {}

std::shared_ptr<PendingReply> PendingReply::hold(WebKitScriptMessageReply* reply,
                                                 MainThread& main_thread) {
  return std::shared_ptr<PendingReply>(new PendingReply(reply),
                                       [&main_thread](PendingReply* pending) {
                                         if (main_thread.is_current()) {
                                           delete pending;
                                         } else {
                                           main_thread.post([pending] { delete pending; });
                                         }
                                       });
}

// A reply left unanswered answers undefined as it goes, in WebKit's JSC context of the moment.
PendingReply::~PendingReply() { webkit_script_message_reply_unref(reply_); }

void PendingReply::send(const std::string& answer) {
  webkit_script_message_reply_return_error_message(reply_, answer.c_str());
}

}  // namespace veyla::shell::gtk
