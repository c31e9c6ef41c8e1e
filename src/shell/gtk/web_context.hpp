#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "shell/assets.hpp"
#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

// How the web views should draw. Without a GPU (no DRM render node) WebKit's accelerated
// compositing runs on Mesa's software rasterizer: its first frame shows the page about 0.65 s
// after the view's first draw (bench/shell/startup_bench.py), while drawing without it shows the
// page at once. Otherwise WebKit's own default. `devices`: where the kernel lists DRM devices.
WebKitHardwareAccelerationPolicy hardware_acceleration_policy(
    const std::filesystem::path& devices = "/dev/dri");

// The web engine's context that the application's windows share: its data and cache folders,
// the cookie store, and the program's own pages served on the local scheme.
class WebContext {
 public:
  struct Folders {
    std::optional<std::filesystem::path> data;  // none: nothing is kept on disk
    std::optional<std::filesystem::path> cache;
  };

  // `assets` must outlive the context. Downloads started in any of its web views go to
  // `on_download`. GTK thread only.
  WebContext(const AssetTable& assets, const Folders& folders,
             std::function<void(WebKitDownload*)> on_download);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  // Where the windows compile their content rules: a folder of this context's own, removed with
  // it. Null when no such folder could be made.
  WebKitUserContentFilterStore* filter_store() const { return filter_store_.get(); }

 private:
  GObjectRef<WebKitWebContext> context_;
  std::filesystem::path rules_folder_;
  GObjectRef<WebKitUserContentFilterStore> filter_store_;
  std::function<void(WebKitDownload*)> on_download_;
};

}  // namespace veyla::shell::gtk
