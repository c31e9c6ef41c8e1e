/*
 * A top-level GTK window that holds an optional menu bar above a WebKit view. It is built through
 * build() so that weak_from_this already works in the callbacks create_widgets installs. Calls
 * from other threads are posted to the GTK thread by request() and dropped once the window is
 * closed, while url() and is_visible() read state that the signal handlers keep under mutex_ or in
 * an atomic. Navigations are decided with TopPageNavigations and BlockedStarts. page_generation_
 * counts documents, so that bridge answers and reloads meant for an older page are dropped, and a
 * page whose web process ended is loaded again. on_destroy marks the window closed, lets go of its
 * widgets and hands it back to the owner.
 */
#include "shell/gtk/web_window.hpp"

#include <libsoup/soup.h>

#include <utility>

#include "common/log.hpp"
#include "shell/gtk/file_drop.hpp"
#include "shell/gtk/glib/main_context.hpp"
#include "shell/gtk/glib/object_ref.hpp"
#include "shell/gtk/glib/signal.hpp"
#include "shell/gtk/script_bridge.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/local_pages.hpp"

namespace veyla::shell::gtk {

namespace {

// Gives the words for the log line when a web process ends. A reason outside the three listed
// gives "ended".
std::string termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended";
  }
  return "ended";
}

// A LocalPage becomes its local-scheme address, and a Url is written out as it is. The result
// becomes first_page_, the page loaded first and the fallback when a lost page cannot be reloaded.
std::string content_uri(const WindowContent& content) {
  if (const auto* page = std::get_if<LocalPage>(&content)) return local_page_url(page->path);
  return std::get<Url>(content).serialize();
}

const char* requested_uri(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Empty when the parser cannot read the URI WebKit gives, and each caller then refuses or skips
// that navigation.
std::optional<Url> requested_url(WebKitNavigationAction* action) {
  return Url::parse(requested_uri(action));
}

using CookieAnswer = std::expected<std::vector<Cookie>, std::string>;
using CookieDone = std::function<void(CookieAnswer)>;

// Completes webkit_cookie_manager_get_cookies. It takes back the CookieDone that cookies_for
// allocated, so that object is freed on every path, and g_autolist frees the cookie list. Only
// names and values are kept, and an error becomes the unexpected text.
void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CookieDone> done(static_cast<CookieDone*>(data));
  g_autoptr(GError) error = nullptr;
  g_autolist(SoupCookie) list =
      webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error) {
    return (*done)(std::unexpected(std::string("cannot read the cookies: ") + error->message));
  }
  std::vector<Cookie> cookies;
  for (GList* item = list; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    cookies.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie)});
  }
  (*done)(std::move(cookies));
}

}  // namespace

// Copies from the spec only what outlives construction. The widgets come in create_widgets, whose
// callbacks need the shared_ptr that build makes first.
GtkWebWindow::GtkWebWindow(const WindowSpec& spec, WindowOwner& owner)
    : owner_(owner),
      label_(spec.label),
      first_page_(content_uri(spec.content)),
      on_navigation_(spec.on_navigation),
      on_new_window_(spec.on_new_window),
      on_page_load_(spec.on_page_load),
      on_download_(spec.on_download) {}

std::expected<std::shared_ptr<GtkWebWindow>, std::string> GtkWebWindow::build(WindowSpec spec,
                                                                              WindowOwner& owner) {
  // The shared_ptr owns the window before create_widgets runs. Without it, weak_from_this in the
  // bridge callback and in the handlers would be empty.
  std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(spec, owner));
  auto created = window->create_widgets(spec);
  // A failed menu leaves nothing else made, and the window is freed along with the shared_ptr.
  if (!created) return std::unexpected(created.error());
  return window;
}

std::expected<void, std::string> GtkWebWindow::create_widgets(const WindowSpec& spec) {
  // The menu first: it is the one part that can fail, and then nothing else is made.
  GObjectRef<GtkAccelGroup> accelerators(gtk_accel_group_new());  // GTK 3 has no g_autoptr for it
  if (spec.menu) {
    auto bar =
        MenuBar::build(*spec.menu, accelerators.get(), owner_.main_thread(), owner_.menu_actions());
    if (!bar) return std::unexpected(bar.error());
    menu_bar_ = std::move(*bar);
  }

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_add_accel_group(window_, accelerators.get());
  gtk_window_set_application(window_, owner_.application());
  gtk_window_set_title(window_, spec.title.c_str());
  // This is the spec's size. restore_geometry below replaces it when a size for this label was
  // remembered.
  gtk_window_set_default_size(window_, static_cast<int>(spec.inner_size.width),
                              static_cast<int>(spec.inner_size.height));
  if (spec.min_inner_size) {
    GdkGeometry limits{};
    limits.min_width = static_cast<int>(spec.min_inner_size->width);
    limits.min_height = static_cast<int>(spec.min_inner_size->height);
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  }
  if (spec.position) {
    gtk_window_move(window_, static_cast<int>(spec.position->x),
                    static_cast<int>(spec.position->y));
  }
  gtk_window_set_decorated(window_, spec.decorations);
  if (GdkPixbuf* icon = owner_.window_icon()) gtk_window_set_icon(window_, icon);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (menu_bar_) gtk_box_pack_start(GTK_BOX(box), menu_bar_->widget(), FALSE, FALSE, 0);
  // The view expands and fills the rest of the box, while the menu bar keeps only its own height.
  gtk_box_pack_start(GTK_BOX(box), create_web_view(spec), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  gtk_widget_show_all(box);

  // Signals are connected before fullscreen and the remembered geometry are applied, so the state
  // changes that follow reach on_window_state and on_configure.
  connect_signals();
  fullscreen_ = spec.fullscreen;
  if (spec.fullscreen) gtk_window_fullscreen(window_);
  restore_geometry();

  // The first page loads even when the window stays hidden.
  webkit_web_view_load_uri(view_, first_page_.c_str());
  if (spec.visible) {
    gtk_window_set_focus_on_map(window_, spec.focused);
    gtk_widget_show(GTK_WIDGET(window_));
  }
  return {};
}

// The content manager carries the script bridge, BlockedStarts with its content rules and the
// optional init script. The settings let window.open run without a click and set the drawing
// policy. TopPageNavigations exists only when a navigation handler does, and on_decide_policy
// returns early without one.
GtkWidget* GtkWebWindow::create_web_view(const WindowSpec& spec) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // The bridge holds the window weakly, so a message for a window that is gone or closed is
  // dropped without a reply.
  auto on_call = [weak = weak_from_this()](BridgeMessage message, WebKitScriptMessageReply* reply) {
    auto window = weak.lock();
    if (window && !window->closed_) window->handle_bridge_call(std::move(message), reply);
  };
  install_script_bridge(content, std::move(on_call));
  blocked_starts_ = BlockedStarts::create(content, owner_.filter_store());
  if (spec.init_script) add_document_start_script(content, *spec.init_script);

  // WebKit's pop-up blocker would swallow a window.open without a click (from a timer, or after
  // an await) before the new-window handler sees it; no window opens either way, the handler
  // decides what becomes of the URL.
  // The machine's devices don't change while it runs: looked at once, for the first window.
  static const WebKitHardwareAccelerationPolicy drawing = hardware_acceleration_policy();
  g_autoptr(WebKitSettings) settings =
      webkit_settings_new_with_settings("javascript-can-open-windows-automatically", TRUE,
                                        "hardware-acceleration-policy", drawing, nullptr);
  if (spec.on_navigation) {
    // Made before the view, because it turns on the Navigation API in `settings`, which the view
    // is then built with.
    top_page_navigations_ = std::make_unique<TopPageNavigations>(content, settings);
  }
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", owner_.web_context(),
                                   "user-content-manager", content, "settings", settings, nullptr));
  if (spec.file_drop) {
    take_file_drops(GTK_WIDGET(view_), [this] {
      // A drop is reported only as an event of kind other, and the event carries nothing of the
      // files.
      WindowEvent event{.kind = WindowEvent::Kind::other};
      emit(event);
    });
  }
  return GTK_WIDGET(view_);
}

// Each call gets a Responder that may be answered from any thread. The answer is delivered on the
// GTK thread, and only while the document that made the call is still shown, which the generation
// taken here tells.
void GtkWebWindow::handle_bridge_call(BridgeMessage message, WebKitScriptMessageReply* reply) {
  const auto generation = page_generation_;
  auto pending = PendingReply::hold(reply, owner_.main_thread());
  auto responder =
      std::make_shared<Responder>([weak = weak_from_this(), generation, pending, id = message.id,
                                   &main_thread = owner_.main_thread()](Responder::Answer answer) {
        auto deliver = [weak, generation, pending, text = bridge_answer(id, answer)] {
          auto self = weak.lock();
          // A page that has gone (closed, or another document) does not get a stale answer.
          if (!self || self->closed_ || self->page_generation_ != generation) return;
          pending->send(text);
        };
        if (main_thread.is_current()) {
          deliver();
        } else {
          main_thread.post(std::move(deliver));
        }
      });
  // A message that could not be read is refused before its sender is looked at.
  if (!message.call) return responder->reject(message.call.error());
  // committed_url_ follows only same-origin moves within the document, so the URL of a load that
  // has not committed never names the caller.
  auto caller = sender_caller(label_, message.sender, committed_url_);
  if (!caller) {
    log::line("", "refused a page call: " + caller.error());
    return responder->reject(caller.error());
  }
  owner_.handle_page_call(*caller, std::move(message.call->name), std::move(message.call->args),
                          std::move(responder));
}

// Every handler gets this raw pointer. After on_destroy, window_ and view_ are null, and request()
// and the posted jobs check closed_ before touching them.
void GtkWebWindow::connect_signals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // After GtkWindow's own handler, which is what updates gtk_window_is_maximized().
  g_signal_connect_after(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // Swapped: these take the window alone.
  g_signal_connect_swapped(window_, "notify::decorated", G_CALLBACK(on_decorated), this);
  g_signal_connect_swapped(window_, "notify::is-active", G_CALLBACK(on_focus), this);
  g_signal_connect_swapped(window_, "show", G_CALLBACK(on_shown), this);
  g_signal_connect_swapped(window_, "hide", G_CALLBACK(on_hidden), this);
}

// A remembered part is applied only when it was kept: the size only when it has both width and
// height, and the place only when it has both x and y. A window closed while maximized kept no
// size, so it comes back maximized over the spec's size.
void GtkWebWindow::restore_geometry() {
  auto geometry = owner_.remembered_geometry(label_);
  if (!geometry) return;
  if (geometry->width && geometry->height) {
    gtk_window_set_default_size(window_, *geometry->width, *geometry->height);
  }
  if (geometry->x && geometry->y) gtk_window_move(window_, *geometry->x, *geometry->y);
  if (geometry->decorated) gtk_window_set_decorated(window_, *geometry->decorated);
  if (geometry->maximized && *geometry->maximized) gtk_window_maximize(window_);
  if (geometry->fullscreen) {
    fullscreen_ = *geometry->fullscreen;
    fullscreen_ ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
  }
}

// Runs on every state, configure and decoration change, and hands the owner the whole record each
// time.
void GtkWebWindow::record_geometry() {
  WindowGeometry geometry;
  const bool maximized = gtk_window_is_maximized(window_);
  geometry.maximized = maximized;
  geometry.fullscreen = fullscreen_;
  geometry.decorated = gtk_window_get_decorated(window_) != 0;
  // Size and place are those of the ordinary window, kept for when it returns to it.
  if (!maximized && !fullscreen_) {
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_get_position(window_, &x, &y);
    geometry.width = width;
    geometry.height = height;
    geometry.x = x;
    geometry.y = y;
  }
  owner_.remember_geometry(label_, geometry);
}

// closed_ is checked once here to tell the caller, and again on the GTK thread, because the window
// may close between posting and running. Success only means the job was posted.
Result GtkWebWindow::request(std::function<void(GtkWebWindow&)> job) {
  if (closed_) return std::unexpected("the window " + label_ + " is closed");
  owner_.main_thread().post([weak = weak_from_this(), job = std::move(job)] {
    auto self = weak.lock();
    if (self && !self->closed_) job(*self);
  });
  return {};
}

Result GtkWebWindow::show() {
  return request([](GtkWebWindow& self) { gtk_widget_show(GTK_WIDGET(self.window_)); });
}

Result GtkWebWindow::hide() {
  return request([](GtkWebWindow& self) { gtk_widget_hide(GTK_WIDGET(self.window_)); });
}

Result GtkWebWindow::unminimize() {
  return request([](GtkWebWindow& self) { gtk_window_deiconify(self.window_); });
}

Result GtkWebWindow::set_focus() {
  return request([](GtkWebWindow& self) { gtk_window_present(self.window_); });
}

Result GtkWebWindow::close() {
  return request([](GtkWebWindow& self) { self.close_unless_kept(); });
}

Result GtkWebWindow::destroy() {
  return request([](GtkWebWindow& self) { self.destroy_now(); });
}

Result GtkWebWindow::set_fullscreen(bool fullscreen) {
  return request([fullscreen](GtkWebWindow& self) {
    fullscreen ? gtk_window_fullscreen(self.window_) : gtk_window_unfullscreen(self.window_);
  });
}

Result GtkWebWindow::set_position(int x, int y) {
  return request([x, y](GtkWebWindow& self) {
    // The position is divided by the scale factor with integer division: x = 401 at scale 2 moves
    // the window to 200.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self.window_));
    gtk_window_move(self.window_, x / scale, y / scale);
  });
}

Result GtkWebWindow::navigate(const Url& url) {
  return request([uri = url.serialize()](GtkWebWindow& self) {
    webkit_web_view_load_uri(self.view_, uri.c_str());
  });
}

Result GtkWebWindow::eval(std::string script) {
  return request([script = std::move(script)](GtkWebWindow& self) {
    // No cancellable and no callback are given, so the script's result, or its exception, is never
    // seen here.
    webkit_web_view_evaluate_javascript(self.view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

// url_ is written on the GTK thread by on_uri_changed, hence the lock. It is empty before the
// first URI and when WebKit's URI cannot be parsed.
std::expected<Url, std::string> GtkWebWindow::url() const {
  if (closed_) return std::unexpected("the window " + label_ + " is closed");
  std::lock_guard lock(mutex_);
  if (!url_) return std::unexpected("the window " + label_ + " shows no page yet");
  return *url_;
}

std::expected<bool, std::string> GtkWebWindow::is_visible() const {
  if (closed_) return std::unexpected("the window " + label_ + " is closed");
  return visible_.load();
}

// Blocks the calling thread until the GTK thread has answered, and so refuses to run on the GTK
// thread, where it would wait on itself. The job holds the window weakly and answers that it is
// closed if it has gone by then.
std::expected<std::vector<Cookie>, std::string> GtkWebWindow::cookies_for(const Url& url) const {
  auto& main_thread = owner_.main_thread();
  if (main_thread.is_current()) {
    return std::unexpected("cookies are read by waiting for the web view: not on the GTK thread");
  }
  return main_thread.await<CookieAnswer>([weak = std::weak_ptr(shared_from_this()),
                                          uri = url.serialize(), label = label_](CookieDone done) {
    auto self = weak.lock();
    if (!self || self->closed_) return done(std::unexpected("the window " + label + " is closed"));
    WebKitCookieManager* manager =
        webkit_web_context_get_cookie_manager(webkit_web_view_get_context(self->view_));
    webkit_cookie_manager_get_cookies(manager, uri.c_str(), nullptr, on_cookies,
                                      new CookieDone(std::move(done)));
  });
}

void GtkWebWindow::on_event(std::function<void(WindowEvent&)> handler) {
  std::lock_guard lock(mutex_);
  event_handler_ = std::move(handler);
}

// The handler is copied under the lock and called outside it, so a handler may call on_event
// without deadlocking.
void GtkWebWindow::emit(WindowEvent& event) {
  std::function<void(WindowEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = event_handler_;
  }
  if (handler) handler(event);
}

void GtkWebWindow::close_unless_kept() {
  WindowEvent event{.kind = WindowEvent::Kind::close_requested};
  emit(event);
  // A close_requested handler keeps the window open by setting prevent_close.
  if (!event.prevent_close) destroy_now();
}

void GtkWebWindow::destroy_now() {
  // window_ is null once on_destroy has run, so a second destroy does nothing.
  if (!window_) return;
  // An open menu would otherwise reach back for its window after the window is gone.
  if (menu_bar_) gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu_bar_->widget()));
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkWebWindow::handle_download(WebKitDownload* download) {
  if (!on_download_) return;
  // The download may outlive the window: the handler goes with the download.
  connect_signal<gboolean(WebKitDownload*, gchar*)>(
      download, "decide-destination",
      [decide = on_download_](WebKitDownload* started, gchar*) -> gboolean {
        auto url = Url::parse(webkit_uri_request_get_uri(webkit_download_get_request(started)));
        if (url && decide(*url) == DownloadDecision::allow) {
          return FALSE;  // to where it would go anyway
        }
        webkit_download_cancel(started);
        return TRUE;
      });
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // Responses go to WebKit's default handling, and only navigations are decided here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const auto url = requested_url(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Ignored in every case, and the URL is handed to the new-window handler when one is set and
    // the URL parses.
    webkit_policy_decision_ignore(decision);  // never a window of ours
    if (url && self->on_new_window_) self->on_new_window_(*url);
    return TRUE;
  }
  // Every frame's navigations come here, not only the top page's, and WebKit does not say whose
  // this is. The top page tells of most of its own first, and a refused one of those is ignored
  // before it starts; for any other the handler answers for a frame, and a refused one goes ahead
  // blocked to find out. WebKit hands out URLs in the form browsers write them, which the parser
  // reads; one it could not read is not loaded.
  if (!self->on_navigation_) return FALSE;
  const char* uri = requested_uri(action);
  const bool redirect = webkit_navigation_action_is_redirect(action);
  // A redirect is never claimed, since the page told only of the address it asked for. claim
  // removes this URI together with every entry told before it.
  const bool top_page = !redirect && self->top_page_navigations_->claim(uri);
  if (!url) {
    webkit_policy_decision_ignore(decision);
  } else if (self->on_navigation_({*url, top_page})) {
    // Any block kept for this URI is lifted before WebKit goes on.
    self->blocked_starts_->lift(uri);
    webkit_policy_decision_use(decision);
  } else if (top_page) {
    webkit_policy_decision_ignore(decision);
  } else if (redirect) {
    self->blocked_starts_->refuse_redirect(decision, uri);
  } else {
    self->blocked_starts_->start(decision, uri);
  }
  return TRUE;
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (auto url = requested_url(action); url && self->on_new_window_) self->on_new_window_(*url);
  return nullptr;  // refused
}

// Tracks where a load stands. loading_provisionally_ spans started to committed, and a commit
// starts a new page generation.
void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Until the commit, the view's URI may belong to the load in progress, and on_uri_changed
      // does not trust it then.
      self->loading_provisionally_ = true;
      return;
    case WEBKIT_LOAD_REDIRECTED:
      return;
    case WEBKIT_LOAD_COMMITTED:
      self->loading_provisionally_ = false;
      self->reloading_lost_page_ = false;
      // A new document: held bridge answers for the last one are dropped, every block is lifted,
      // and what the old page told of is forgotten.
      ++self->page_generation_;
      self->committed_url_ = Url::parse(webkit_web_view_get_uri(view));
      self->blocked_starts_->lift_all();
      if (self->top_page_navigations_) self->top_page_navigations_->forget();
      return;
    case WEBKIT_LOAD_FINISHED:
      self->loading_provisionally_ = false;
      // A refused load of the top page ends here, and the page it left is still the one shown.
      if (std::exchange(self->blocked_start_failed_, false) || !self->on_page_load_) return;
      if (auto url = Url::parse(webkit_web_view_get_uri(view))) self->on_page_load_(*self, *url);
      return;
  }
}

// top_page_failed returns the URI when the failure is a blocked start of the top page. Any other
// failure goes to the lost-page fallback.
gboolean GtkWebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  const auto asked = self->blocked_starts_->top_page_failed(uri, error);
  if (!asked) return self->fall_back_to_first_page(error);
  // The LOAD_FINISHED that follows this failure reads and clears this flag.
  self->blocked_start_failed_ = true;
  // Refused as a frame's; the top page's is the handler's to act on.
  if (auto url = Url::parse(*asked)) (void)self->on_navigation_({*url, true});
  return TRUE;
}

void GtkWebWindow::on_uri_changed(GObject* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  auto url = uri ? Url::parse(uri) : std::nullopt;
  // Outside a load the page moved within its document (history API, fragment), which never
  // leaves its origin; a URL of another origin belongs to a load that has not committed.
  if (url && !self->loading_provisionally_ && self->committed_url_ &&
      same_origin(*url, *self->committed_url_)) {
    self->committed_url_ = url;
  }
  // url_ follows every URI, committed or not, and is set under the lock because url() reads it
  // from other threads.
  std::lock_guard lock(self->mutex_);
  self->url_ = std::move(url);
}

// The page is gone with its process: calls it made are not answered any more, and the window
// loads it again, its first page when it showed none yet.
void GtkWebWindow::on_web_process_terminated(WebKitWebView*,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // The bump drops answers owed to the lost page and tags the reload queued below.
  ++self->page_generation_;
  self->loading_provisionally_ = false;
  self->blocked_start_failed_ = false;
  const auto lost = std::exchange(self->committed_url_, std::nullopt);
  const auto uri = lost ? lost->serialize() : self->first_page_;
  // reload_pacing_ spaces reloads out in time, and a zero delay is left out of the log line.
  const auto delay = self->reload_pacing_.next(std::chrono::steady_clock::now());
  log::line("", "the web process of window " + self->label_ + " " + termination_text(reason) +
                    "; loading " + uri + " again" +
                    (delay.count() > 0 ? " in " + std::to_string(delay.count()) + " ms" : ""));
  queue_on(
      g_main_context_default(),
      [weak = self->weak_from_this(), uri, generation = self->page_generation_] {
        auto window = weak.lock();
        if (window && !window->closed_) window->load_lost_page(uri, generation);
      },
      delay);
}

void GtkWebWindow::load_lost_page(const std::string& uri, std::uint64_t lost_generation) {
  // Another page may have been asked for meanwhile (a deep link, a menu item): it stays.
  if (page_generation_ != lost_generation || webkit_web_view_is_loading(view_)) return;
  // A reload of the first page itself has nothing to fall back to, so it is not marked.
  reloading_lost_page_ = uri != first_page_;
  webkit_web_view_load_uri(view_, uri.c_str());
}

// A lost page that cannot be loaded again (its site does not answer) gives way to the first
// page; any other failed load shows WebKit's own error page.
gboolean GtkWebWindow::fall_back_to_first_page(GError* error) {
  // The mark is cleared on every failure, so only the first failure after a reload falls back. A
  // cancelled load, one that another load replaced, never does.
  if (!std::exchange(reloading_lost_page_, false) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  log::line("", "window " + label_ + " cannot load its page again (" + error->message +
                    "); loading " + first_page_);
  webkit_web_view_load_uri(view_, first_page_.c_str());
  return TRUE;
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  self->close_unless_kept();
  return TRUE;  // closed here or kept open: GTK's own handling is not wanted
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  auto keep = self->shared_from_this();  // the owner lets go of it below
  // closed_ is set first: posted jobs, bridge answers and reload callbacks check it and stop.
  self->closed_ = true;
  self->visible_ = false;
  WindowEvent event{.kind = WindowEvent::Kind::other};
  self->emit(event);
  self->menu_bar_.reset();
  self->window_ = nullptr;
  self->view_ = nullptr;
  // This call is the last one to use the window, and `keep` holds it until this handler returns.
  self->owner_.window_destroyed(*self);
}

gboolean GtkWebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // A focus change alone changes no geometry. Any other change re-reads fullscreen from the new
  // state and records the result.
  if ((event->changed_mask & ~GDK_WINDOW_STATE_FOCUSED) == 0) return FALSE;  // nothing to keep
  auto* self = static_cast<GtkWebWindow*>(data);
  self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->record_geometry();
  return FALSE;
}

void GtkWebWindow::on_decorated(gpointer self) {
  static_cast<GtkWebWindow*>(self)->record_geometry();
}

void GtkWebWindow::on_focus(gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  WindowEvent event{.kind = WindowEvent::Kind::focus_changed,
                    .focused = gtk_window_is_active(self->window_) != 0};
  self->emit(event);
}

// visible_ is atomic, because is_visible() reads it from other threads.
void GtkWebWindow::on_shown(gpointer self) { static_cast<GtkWebWindow*>(self)->visible_ = true; }

void GtkWebWindow::on_hidden(gpointer self) { static_cast<GtkWebWindow*>(self)->visible_ = false; }

// Every move or resize records the geometry, and returning FALSE lets GTK handle the event as
// well.
gboolean GtkWebWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->record_geometry();
  return FALSE;
}

}  // namespace veyla::shell::gtk
