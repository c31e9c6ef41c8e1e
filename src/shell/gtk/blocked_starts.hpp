#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

// Finds out whose a refused navigation is when the top page did not tell (TopPageNavigations).
// WebKit does not say which frame a navigation is for before it starts; once it has started, the
// view reports the failed loads of its top page, never a frame's. So such a refused navigation
// goes ahead behind a content rule that stops its document before any request is sent: the top
// page's fails as a load of the view, a frame's fails unseen. A refused redirect is ignored: its
// load has started already, and only the top page's fails as a load of the view. A block stays
// until the top page's failure shows, the top page has another document, or the address may load
// after all. GTK thread only.
class BlockedStarts : public std::enable_shared_from_this<BlockedStarts> {
 public:
  // `content` is the web view's; the rules are compiled into `store`, without which no refused
  // navigation starts.
  static std::shared_ptr<BlockedStarts> create(WebKitUserContentManager* content,
                                               WebKitUserContentFilterStore* store);
  ~BlockedStarts();
  BlockedStarts(const BlockedStarts&) = delete;
  BlockedStarts& operator=(const BlockedStarts&) = delete;

  // Lets the navigation to `uri` go ahead once the address is blocked; ignores it when the rule
  // cannot be made.
  void start(WebKitPolicyDecision* decision, const std::string& uri);
  // Ignores a server's redirect of a load to `uri`.
  void refuse_redirect(WebKitPolicyDecision* decision, const std::string& uri);
  // When the top page's load that failed (at `uri`, with `error`) was one blocked or refused
  // here: the URI its navigation asked for. Its block is lifted.
  std::optional<std::string> top_page_failed(std::string_view uri, const GError* error);
  // Lifts the block of an address that may load now.
  void lift(std::string_view uri);
  // Lifts every block and forgets the refused redirects: the top page has another document, and
  // the frames they were for are gone.
  void lift_all();

 private:
  struct Block {
    std::string id;
    std::string uri;
    std::string address;  // the URI without its fragment
  };
  struct Pending;

  BlockedStarts(WebKitUserContentManager* content, WebKitUserContentFilterStore* store);
  static void on_compiled(GObject* store, GAsyncResult* result, gpointer pending);
  void lift_where(auto&& matches);

  GObjectRef<WebKitUserContentManager> content_;
  GObjectRef<WebKitUserContentFilterStore> store_;
  std::vector<Block> blocks_;
  std::vector<std::string> refused_redirects_;
};

}  // namespace veyla::shell::gtk
