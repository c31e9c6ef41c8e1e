#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/url.hpp"
#include "shell/menu.hpp"

namespace veyla::shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// A page of the program's own assets, by path ("index.html").
struct LocalPage {
  std::string path;
};

using WindowContent = std::variant<LocalPage, Url>;

enum class DownloadDecision { allow, cancel };

struct WindowEvent {
  enum class Kind { focus_changed, close_requested, other };
  Kind kind = Kind::other;
  bool focused = false;        // focus_changed
  bool prevent_close = false;  // close_requested: set by the handler to keep the window open
};

// A load the web view is about to start: the window's top page, or a frame in it. The top page
// tells of most of its own before they start: those come with `main_frame` true, and a refused
// one never starts. Whose another is shows only once it has started, so the handler first
// answers for a frame (`main_frame` false), which it refuses quietly. A refused one that proves
// to be the top page's (no request has left for it) comes again with `main_frame` true, for the
// handler to act on.
struct Navigation {
  Url url;
  bool main_frame = true;
};

class Window;

struct WindowSpec {
  std::string label;
  WindowContent content;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = false;
  bool focused = true;
  bool file_drop = true;
  std::optional<std::string> init_script;  // top frame only, before the page's own scripts
  std::shared_ptr<Menu> menu;              // menu bar, or none

  // Handlers run on the event-loop thread and must not block.
  std::function<bool(const Navigation&)> on_navigation;  // false cancels
  std::function<void(const Url&)> on_new_window;  // always refused; every request, click or not
  std::function<void(Window&, const Url&)> on_page_load;  // a page finished loading
  std::function<DownloadDecision(const Url&)> on_download;
};

struct Monitor {
  std::string name;  // empty when the display gives none
  int x = 0;         // physical pixels
  int y = 0;
  int width = 0;
  int height = 0;
  double scale_factor = 1;
  bool primary = false;
};

struct Cookie {
  std::string name;
  std::string value;
};

// A window with a web view. Requests are posted to the event loop and not waited for, unless
// they return a value; those may be called from any thread except where noted.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual Result show() = 0;
  virtual Result hide() = 0;
  virtual Result unminimize() = 0;
  virtual Result set_focus() = 0;
  virtual Result close() = 0;  // as the close button: the event handler may keep it open
  virtual Result destroy() = 0;
  virtual Result set_fullscreen(bool fullscreen) = 0;
  virtual Result set_position(int x, int y) = 0;  // top-left corner, physical pixels
  virtual Result navigate(const Url& url) = 0;
  virtual Result eval(std::string script) = 0;

  virtual std::expected<Url, std::string> url() const = 0;
  virtual std::expected<bool, std::string> is_visible() const = 0;
  // Blocks until the web view's cookie store answers: never call it on the event-loop thread.
  virtual std::expected<std::vector<Cookie>, std::string> cookies_for(const Url& url) const = 0;

  virtual void on_event(std::function<void(WindowEvent&)> handler) = 0;
};

}  // namespace veyla::shell
