#include "shell/gtk/top_page_navigations.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/log.hpp"
#include "shell/gtk/glib/signal.hpp"
#include "shell/gtk/script_bridge.hpp"

namespace veyla::shell::gtk {

namespace {

constexpr const char* kWorld = "veyla-navigation";
constexpr const char* kHandler = "veylaTopNavigation";

// More than a page has asked about at once. A page that takes its navigations over itself (the
// Navigation API's intercept) leaves them told and never asked about.
constexpr std::size_t kMostTold = 16;

// A history traversal's navigate event comes after WebKit has asked. A link whose target is a
// frame is that frame's; one to a fetched scheme has told of itself already, and javascript:
// runs in the page.
constexpr const char* kScript =
    R"JS((() => {
  const tell = (url) => window.webkit.messageHandlers.veylaTopNavigation.postMessage(url);
  globalThis.navigation?.addEventListener("navigate", (event) => {
    if (!event.destination.sameDocument && event.navigationType !== "traverse") {
      tell(event.destination.url);
    }
  });
  addEventListener("click", (event) => {
    const link = event.target instanceof Element && event.target.closest("a[href], area[href]");
    if (link && /^(_self|_top|_parent)?$/i.test(link.target) &&
        !/^(https?|blob|data|about|file|javascript):/i.test(link.href)) {
      tell(link.href);
    }
  }, true);
})();)JS";

void enable_navigation_api(WebKitSettings* settings) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "NavigationAPI") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
      return;
    }
  }
  log::line("", "this WebKit has no Navigation API: the top page tells of none of its navigations");
}

}  // namespace

TopPageNavigations::TopPageNavigations(WebKitUserContentManager* content, WebKitSettings* settings)
    : content_(add_ref(content)) {
  enable_navigation_api(settings);
  const std::string signal = std::string("script-message-received::") + kHandler;
  handler_ = connect_signal<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      content, signal.c_str(), [this](WebKitUserContentManager*, WebKitJavascriptResult* result) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        g_autofree char* uri = jsc_value_to_string(value);
        told(uri);
      });
  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kWorld);
  add_document_start_script(content, kScript, kWorld);
}

TopPageNavigations::~TopPageNavigations() {
  if (handler_) g_signal_handler_disconnect(content_.get(), handler_);
}

bool TopPageNavigations::claim(std::string_view uri) {
  const auto asked = std::ranges::find(told_, uri);
  if (asked == told_.end()) return false;
  told_.erase(told_.begin(), asked + 1);
  return true;
}

void TopPageNavigations::forget() { told_.clear(); }

void TopPageNavigations::told(std::string uri) {
  if (told_.size() == kMostTold) told_.erase(told_.begin());
  told_.push_back(std::move(uri));
}

}  // namespace veyla::shell::gtk
