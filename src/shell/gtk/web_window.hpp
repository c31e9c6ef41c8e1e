#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/access.hpp"
#include "shell/command.hpp"
#include "shell/gtk/blocked_starts.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell/gtk/reload_pacing.hpp"
#include "shell/gtk/script_bridge.hpp"
#include "shell/gtk/top_page_navigations.hpp"
#include "shell/window.hpp"
#include "shell/window_state.hpp"

namespace veyla::shell::gtk {

// What a window needs from the application that owns it. The owner outlives its windows.
class GtkWebWindow;

class WindowOwner {
 public:
  virtual MainThread& main_thread() = 0;
  virtual GtkApplication* application() = 0;
  virtual WebKitWebContext* web_context() = 0;
  virtual WebKitUserContentFilterStore* filter_store() = 0;  // may be null
  virtual GdkPixbuf* window_icon() = 0;                      // may be null
  virtual MenuActions menu_actions() = 0;
  // The remembered properties of the label's window, if any.
  virtual std::optional<WindowGeometry> remembered_geometry(const std::string& label) = 0;
  virtual void remember_geometry(const std::string& label, const WindowGeometry& geometry) = 0;
  // A command call from a window's top page, answered through the responder. GTK thread.
  virtual void handle_page_call(const Caller& caller, std::string name, nlohmann::json args,
                                std::shared_ptr<Responder> responder) = 0;
  // The window is gone; GTK thread, while it is being destroyed.
  virtual void window_destroyed(const GtkWebWindow& window) = 0;

 protected:
  ~WindowOwner() = default;
};

// A GTK window holding a WebKit web view, with its own content manager, the script bridge, the
// init script, an optional menu bar and the WindowSpec's handlers. A page whose web process ends
// (a crash, out of memory) is loaded again. Its GTK side lives and dies on the GTK thread; the
// Window requests may come from any thread.
class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  // GTK thread.
  static std::expected<std::shared_ptr<GtkWebWindow>, std::string> build(WindowSpec spec,
                                                                         WindowOwner& owner);
  ~GtkWebWindow() override = default;

  const std::string& label() const override { return label_; }
  Result show() override;
  Result hide() override;
  Result unminimize() override;
  Result set_focus() override;
  Result close() override;
  Result destroy() override;
  Result set_fullscreen(bool fullscreen) override;
  Result set_position(int x, int y) override;
  Result navigate(const Url& url) override;
  Result eval(std::string script) override;
  std::expected<Url, std::string> url() const override;
  std::expected<bool, std::string> is_visible() const override;
  std::expected<std::vector<Cookie>, std::string> cookies_for(const Url& url) const override;
  void on_event(std::function<void(WindowEvent&)> handler) override;

  // GTK thread.
  GtkWindow* gtk_window() const { return window_; }
  bool shows(WebKitWebView* view) const { return view_ == view; }
  void handle_download(WebKitDownload* download);
  void destroy_now();

 private:
  GtkWebWindow(const WindowSpec& spec, WindowOwner& owner);

  std::expected<void, std::string> create_widgets(const WindowSpec& spec);
  GtkWidget* create_web_view(const WindowSpec& spec);
  void handle_bridge_call(BridgeMessage message, WebKitScriptMessageReply* reply);
  void connect_signals();
  void load_lost_page(const std::string& uri, std::uint64_t lost_generation);
  gboolean fall_back_to_first_page(GError* error);
  void restore_geometry();
  void record_geometry();

  // Queues the job for the GTK thread; dropped when the window has gone by then.
  Result request(std::function<void(GtkWebWindow&)> job);
  void emit(WindowEvent& event);
  void close_unless_kept();  // asks the event handler first

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                 gpointer self);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static void on_decorated(gpointer self);
  static void on_focus(gpointer self);
  static void on_shown(gpointer self);
  static void on_hidden(gpointer self);

  WindowOwner& owner_;
  const std::string label_;
  const std::string first_page_;  // the URI of the page the window opened with
  const std::function<bool(const Navigation&)> on_navigation_;
  const std::function<void(const Url&)> on_new_window_;
  const std::function<void(Window&, const Url&)> on_page_load_;
  const std::function<DownloadDecision(const Url&)> on_download_;

  // GTK thread: widgets until the window is destroyed.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<MenuBar> menu_bar_;
  std::shared_ptr<BlockedStarts> blocked_starts_;
  std::unique_ptr<TopPageNavigations> top_page_navigations_;  // with a navigation handler only
  bool fullscreen_ = false;
  bool blocked_start_failed_ = false;  // the top page's load that ends is one that was refused
  // GTK thread: the top page the bridge answers for. A new document gets a new generation, so
  // a late answer meant for the page before it is dropped.
  std::uint64_t page_generation_ = 0;
  std::optional<Url> committed_url_;
  bool loading_provisionally_ = false;
  // GTK thread: a lost page is loaded again after its web process ended; when that load fails
  // the window goes back to its first page.
  ReloadPacing reload_pacing_;
  bool reloading_lost_page_ = false;

  std::atomic<bool> closed_{false};
  std::atomic<bool> visible_{false};
  mutable std::mutex mutex_;
  std::optional<Url> url_;                           // guarded by mutex_
  std::function<void(WindowEvent&)> event_handler_;  // guarded by mutex_
};

}  // namespace veyla::shell::gtk
