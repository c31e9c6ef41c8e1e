#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/url.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/window.hpp"

namespace veyla::shell::gtk::testing {

// A script for a page: calls the command through the bridge and reports
// {"tag": tag, "ok": true, "value": ...} or {"tag": tag, "ok": false, "error": ...} to the
// server; {"ok": false, "error": "no bridge"} when the page has none.
std::string invoke_and_report(const HttpServer& server, const std::string& tag,
                              const std::string& name, const nlohmann::json& args);

// The pages a window finished loading, for WindowSpec::on_page_load.
class PageLoads {
 public:
  std::function<void(Window&, const Url&)> handler();
  std::vector<std::string> urls() const;
  // Waits until a page whose URL text ends with `ending` has loaded.
  bool wait_for(const std::string& ending) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

}  // namespace veyla::shell::gtk::testing
