#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

// The top page's own navigations, as the page tells of them before WebKit asks whether they may
// go: a refused one is then answered before it starts (no beforeunload, no requests of the page
// stopped). A script in a world of the shell's own, in the top frame only, reports the Navigation
// API's navigate event for each address that leaves the page's document, and the clicks on links
// to schemes that fire no such event (mailto:, tel:). Not told: a frame's navigations, the top
// page's that another origin's frame starts, a script's or a form's to a scheme that is not
// fetched, history traversals, server redirects and the program's own loads. GTK thread.
class TopPageNavigations {
 public:
  // Adds the script and its message handler to the view's content manager, and turns on the
  // Navigation API in the view's `settings`.
  TopPageNavigations(WebKitUserContentManager* content, WebKitSettings* settings);
  ~TopPageNavigations();
  TopPageNavigations(const TopPageNavigations&) = delete;
  TopPageNavigations& operator=(const TopPageNavigations&) = delete;

  // Whether the navigation WebKit asks about is one the top page told of. The page tells of each
  // just before WebKit asks, so those told before it will not be asked about: all go.
  bool claim(std::string_view uri);
  // The top page has another document: what the one before told of will not be asked about.
  void forget();

 private:
  void told(std::string uri);

  GObjectRef<WebKitUserContentManager> content_;
  gulong handler_ = 0;
  std::vector<std::string> told_;  // oldest first
};

}  // namespace veyla::shell::gtk
