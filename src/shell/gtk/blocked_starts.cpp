/*
 * Lets a navigation whose frame is unknown go ahead behind a WebKit content rule that blocks its
 * document, so that a top-page failure can later be traced back to it. start compiles a one-rule
 * JSON list for the URI into the filter store asynchronously and hands the decision to on_compiled
 * through a heap Pending. On success the filter is added to the view's content manager before the
 * decision is used; otherwise the decision is ignored. top_page_failed maps a failed load back to
 * the URI asked for, and lift, lift_all and the destructor remove each matching filter from the
 * view and its compiled rule from the store.
 */
#include "shell/gtk/blocked_starts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "common/log.hpp"

namespace veyla::shell::gtk {

namespace {

// Without a "#", find gives npos and substr keeps the whole URI.
std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// Rule names are the store's file names: one counter for every window of the process.
std::string next_rule_id() {
  // The counter starts at 1 and is shared by every BlockedStarts in the process, so two windows
  // never save rules under the same id.
  static std::uint64_t count = 0;
  return "blocked-start-" + std::to_string(++count);
}

// A content rule's URL pattern that matches the URI, with any fragment, and nothing else.
std::string exact_url_filter(std::string_view uri) {
  // Anchored at both ends, so a longer URL sharing the prefix does not match.
  std::string pattern = "^";
  for (const char c : without_fragment(uri)) {
    if (std::string_view(".*+?^$|()[]{}\\").contains(c)) pattern += '\\';
    pattern += c;
  }
  return pattern + "(#.*)?$";
}

// Deletes the compiled rule from the store; a window that has it keeps it until it lets it go.
void delete_rule(WebKitUserContentFilterStore* store, const std::string& id) {
  // Fire-and-forget: no cancellable and no user data, and the callback only logs a failure.
  webkit_user_content_filter_store_remove(
      store, id.c_str(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        if (!webkit_user_content_filter_store_remove_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error)) {
          log::line("", std::string("a content rule stays on disk: ") + error->message);
        }
      },
      nullptr);
}

// Builds a single rule that blocks only top-level or frame documents, so subresources at the same
// URL still load.
std::string block_rules(std::string_view uri) {
  const nlohmann::json rules =
      nlohmann::json::array({{{"trigger",
                               {{"url-filter", exact_url_filter(uri)},
                                {"resource-type", nlohmann::json::array({"document"})}}},
                              {"action", {{"type", "block"}}}}});
  return rules.dump();
}

}  // namespace

// Lives on the heap from start until on_compiled, carrying the decision's reference and a weak
// owner, so a BlockedStarts destroyed mid-compile is not touched.
struct BlockedStarts::Pending {
  std::weak_ptr<BlockedStarts> owner;
  GObjectRef<WebKitPolicyDecision> decision;
  Block block;
};

// A null store is kept as null, which makes start ignore every decision.
BlockedStarts::BlockedStarts(WebKitUserContentManager* content, WebKitUserContentFilterStore* store)
    : content_(add_ref(content)), store_(store ? add_ref(store) : nullptr) {}

std::shared_ptr<BlockedStarts> BlockedStarts::create(WebKitUserContentManager* content,
                                                     WebKitUserContentFilterStore* store) {
  // The constructor is private, so std::make_shared cannot reach it; create builds the shared_ptr
  // directly so that weak_from_this works in start.
  return std::shared_ptr<BlockedStarts>(new BlockedStarts(content, store));
}

// Removes every remaining rule from the view and deletes it from the store.
BlockedStarts::~BlockedStarts() { lift_all(); }

void BlockedStarts::start(WebKitPolicyDecision* decision, const std::string& uri) {
  if (!store_) return webkit_policy_decision_ignore(decision);
  const auto address = without_fragment(uri);
  // An address already blocked needs no new rule: the existing rule stops this load too, whatever
  // the fragment.
  if (std::ranges::find(blocks_, address, &Block::address) != blocks_.end()) {
    return webkit_policy_decision_use(decision);
  }
  Block block{.id = next_rule_id(), .uri = uri, .address = std::string(address)};
  const std::string rules = block_rules(uri);
  g_autoptr(GBytes) source = g_bytes_new(rules.data(), rules.size());
  // The Pending pointer is released to the callback, which takes ownership in on_compiled.
  auto* pending = new Pending{weak_from_this(), add_ref(decision), std::move(block)};
  webkit_user_content_filter_store_save(store_.get(), pending->block.id.c_str(), source, nullptr,
                                        on_compiled, pending);
}

void BlockedStarts::on_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  // Adopting the pointer first frees Pending on every return path below.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserContentFilter) filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  auto self = pending->owner.lock();
  // Covers a failed compile and an owner destroyed while compiling. In both cases the navigation
  // is ignored, since it cannot go ahead unblocked.
  if (!filter || !self) {
    if (error) {
      log::line("", "a refused address was not visited: its block could not be made: " +
                        std::string(error->message));
    }
    // A rule compiled for an owner that has gone has no Block to lift it later, so it is deleted
    // from the store here.
    if (filter) delete_rule(WEBKIT_USER_CONTENT_FILTER_STORE(store), pending->block.id);
    return webkit_policy_decision_ignore(pending->decision.get());
  }
  // Added before the decision goes: the web process has the rule by the time the load starts.
  webkit_user_content_manager_add_filter(self->content_.get(), filter);
  // Recorded only once the filter is in place, so every Block names a rule the view holds.
  self->blocks_.push_back(std::move(pending->block));
  webkit_policy_decision_use(pending->decision.get());
}

void BlockedStarts::refuse_redirect(WebKitPolicyDecision* decision, const std::string& uri) {
  webkit_policy_decision_ignore(decision);
  // Each redirect URI is kept once; a repeat is ignored again but not added.
  if (std::ranges::find(refused_redirects_, uri) == refused_redirects_.end()) {
    refused_redirects_.push_back(uri);
  }
}

std::optional<std::string> BlockedStarts::top_page_failed(std::string_view uri,
                                                          const GError* error) {
  // The top page's redirect that was refused fails at the address it was sent to.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    if (auto refused = std::ranges::find(refused_redirects_, uri);
        refused != refused_redirects_.end()) {
      std::string asked = std::move(*refused);
      refused_redirects_.erase(refused);
      return asked;
    }
  }
  // Blocks are found by address without fragment, so a failure at "a#y" matches the block made for
  // "a#x" but returns "a#x", the URI that was asked for.
  auto block = std::ranges::find(blocks_, without_fragment(uri), &Block::address);
  if (block == blocks_.end()) return std::nullopt;
  std::string asked = block->uri;
  // Copied before lifting, because lift erases the Block the iterator points at.
  lift(block->address);
  return asked;
}

void BlockedStarts::lift(std::string_view uri) {
  const auto address = without_fragment(uri);
  lift_where([&](const Block& block) { return block.address == address; });
}

void BlockedStarts::lift_all() {
  lift_where([](const Block&) { return true; });
  // Blocks and redirects are both tied to the top page's current document, so both are cleared
  // together.
  refused_redirects_.clear();
}

void BlockedStarts::lift_where(auto&& matches) {
  // For every matching Block, removes the filter from the view, deletes the compiled rule and
  // erases the entry, all in one pass.
  std::erase_if(blocks_, [&](const Block& block) {
    if (!matches(block)) return false;
    webkit_user_content_manager_remove_filter_by_id(content_.get(), block.id.c_str());
    delete_rule(store_.get(), block.id);
    return true;
  });
}

}  // namespace veyla::shell::gtk
