#include "shell/gtk/script_bridge.hpp"

#include "common/json_bounded.hpp"

namespace veyla::shell::gtk {

namespace {

constexpr const char* kWorld = "veyla-bridge";
constexpr const char* kHandler = "veylaInvoke";

// The page's side, in the page's own script world: each call becomes a DOM event carrying JSON
// text, the one kind of value that crosses between script worlds unchanged.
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
        document.dispatchEvent(new CustomEvent("veyla:call", { detail: text }));
      });
    }
  });
})();)JS";

// The shell's side, in the bridge's world: the only place where the message handler exists.
constexpr const char* kBridgeScript =
    R"JS(document.addEventListener("veyla:call", function (event) {
  if (typeof event.detail !== "string") return;
  window.webkit.messageHandlers.veylaInvoke.postMessage(event.detail).then(function (answer) {
    if (typeof answer === "string") {
      document.dispatchEvent(new CustomEvent("veyla:answer", { detail: answer }));
    }
  });
});)JS";

using MessageHandler =
    std::function<void(const std::string&, JSCValue*, WebKitScriptMessageReply*)>;

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  if (!jsc_value_is_string(message)) return FALSE;
  char* text = jsc_value_to_string(message);
  const std::string call(text);
  g_free(text);
  (*static_cast<MessageHandler*>(data))(call, message, reply);
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* manager, MessageHandler on_message) {
  const std::string signal = std::string("script-message-with-reply-received::") + kHandler;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_script_message),
      new MessageHandler(std::move(on_message)),
      [](gpointer data, GClosure*) { delete static_cast<MessageHandler*>(data); },
      GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, kWorld);
  add_document_start_script(manager, kPageScript);
  add_document_start_script(manager, kBridgeScript, kWorld);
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

std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view text) {
  auto json = parse_bounded_json(text);
  if (!json.is_object()) return std::unexpected("a page call that is not a JSON object");
  auto id = json.find("id");
  auto name = json.find("name");
  if (id == json.end() || !id->is_number_unsigned() || name == json.end() || !name->is_string()) {
    return std::unexpected("a page call without its id or command name");
  }
  BridgeCall call{.id = id->get<std::uint64_t>(), .name = name->get<std::string>()};
  auto args = json.find("args");
  call.args = args == json.end() ? nlohmann::json::object() : *args;
  return call;
}

std::string bridge_answer(std::uint64_t id, const Responder::Answer& answer) {
  nlohmann::json json{{"id", id}, {"ok", answer.has_value()}};
  if (answer) {
    json["value"] = *answer;
  } else {
    json["error"] = answer.error();
  }
  // A text that is not valid UTF-8 must not keep the page waiting forever.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

std::shared_ptr<PendingReply> PendingReply::hold(WebKitScriptMessageReply* reply, JSCValue* message,
                                                 MainThread& main_thread) {
  return std::shared_ptr<PendingReply>(new PendingReply(reply, jsc_value_get_context(message)),
                                       [&main_thread](PendingReply* pending) {
                                         if (main_thread.is_current()) {
                                           delete pending;
                                         } else {
                                           main_thread.post([pending] { delete pending; });
                                         }
                                       });
}

PendingReply::~PendingReply() {
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
}

void PendingReply::send(const std::string& answer) {
  JSCValue* value = jsc_value_new_string(context_, answer.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
}

}  // namespace veyla::shell::gtk
