/*
 * Helpers for driving pages in tests. invoke_and_report builds a script that calls a bridge
 * command and reports the outcome to the HttpServer. PageLoads records, under a mutex, each URL a
 * window finished loading, so a driver thread can wait for one.
 */
#include "shell/gtk/testing/pages.hpp"

#include "shell/gtk/testing/app_runner.hpp"

namespace veyla::shell::gtk::testing {

std::string invoke_and_report(const HttpServer& server, const std::string& tag,
                              const std::string& name, const nlohmann::json& args) {
  // The tag, the command name and the arguments are inserted as JSON text, so quotes in them come
  // out escaped in the script.
  const auto quoted_tag = nlohmann::json(tag).dump();
  return "(function () {" + server.report_function() +
         "if (typeof window.__TW_INVOKE__ !== 'function') {"
         "  report({ tag: " +
         quoted_tag +
         ", ok: false, error: 'no bridge' }); return; }"
         "window.__TW_INVOKE__(" +
         nlohmann::json(name).dump() + ", " + args.dump() +
         ").then("
         "  function (value) { report({ tag: " +
         quoted_tag +
         ", ok: true, value: value }); },"
         "  function (error) { report({ tag: " +
         quoted_tag +
         ", ok: false, error: error }); });"
         "})();";
}

std::function<void(Window&, const Url&)> PageLoads::handler() {
  return [this](Window&, const Url& url) {
    std::lock_guard lock(mutex_);
    urls_.push_back(url.serialize());
  };
}

std::vector<std::string> PageLoads::urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

bool PageLoads::wait_for(const std::string& ending) const {
  return wait_until([&] {
    for (const auto& url : urls()) {
      if (url.ends_with(ending)) return true;
    }
    return false;
  });
}

}  // namespace veyla::shell::gtk::testing
