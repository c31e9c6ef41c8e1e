/*
 * Builds the WebKit context that the application's windows share. It makes a website data manager
 * that keeps site data under the data folder, or nothing on disk, and stores cookies in SQLite.
 * Requests on the local scheme are answered from the AssetTable passed in, through
 * serve_local_page, which types each body by its file extension. Started downloads go to the given
 * handler, and content rules get a temporary folder of their own. The table is held only by
 * pointer as scheme user data, so it must outlive the context, and the destructor disconnects this
 * object's signals before its folder goes.
 */
#include "shell/gtk/web_context.hpp"

#include <string>
#include <string_view>
#include <system_error>

#include "common/log.hpp"
#include "shell/local_pages.hpp"

namespace veyla::shell::gtk {

namespace {

// Picks the MIME type from the path's ending, taking the first match in table order:
// "/app/main.js" ends with ".js" and gets text/javascript, while "/data.json" does not end with
// ".js" and reaches ".json". A path with no listed extension, or with none at all, is served as
// application/octet-stream.
std::string_view content_type(std::string_view path) {
  constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},    {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},      {".json", "application/json"},
      {".ico", "image/x-icon"},  {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// Answers each request on the local scheme from the table registered with it as user data, using
// the request's path, such as "/index.html", as the key. An unknown path is finished with a
// not-found GIO error, which a page's fetch sees as a failure rather than a status, as the scheme
// test expects.
void serve_local_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  auto bytes = assets.read(path);
  if (!bytes) {
    g_autoptr(GError) error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the program has no page %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // g_bytes_new copies the asset's bytes, so the stream WebKit reads from does not depend on
  // `bytes` living past this call.
  g_autoptr(GBytes) body = g_bytes_new(bytes->data(), bytes->size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  // The length is the exact byte count. The type is a view of a literal, and it is made a
  // std::string only to get a terminated C string for the call.
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes->size()),
                                   std::string(content_type(path)).c_str());
}

// With no data folder the manager is ephemeral. Otherwise data goes to <data>/webkit and the cache
// to <cache>/webkit, or into that same data folder when no cache folder is given: data /d with no
// cache gives /d/webkit for both.
WebKitWebsiteDataManager* data_manager(const WebContext::Folders& folders) {
  if (!folders.data) return webkit_website_data_manager_new_ephemeral();
  const std::string data = (*folders.data / "webkit").string();
  const std::string cache = folders.cache ? (*folders.cache / "webkit").string() : data;
  return webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                         "base-cache-directory", cache.c_str(), nullptr);
}

}  // namespace

// Any entry whose name begins "renderD", such as renderD128, is a render node and gives always.
// Card entries alone, an empty folder, or a folder that cannot be read give never, because the
// error_code overload then leaves the iterator at its end instead of throwing.
WebKitHardwareAccelerationPolicy hardware_acceleration_policy(
    const std::filesystem::path& devices) {
  std::error_code error;
  for (const auto& device : std::filesystem::directory_iterator(devices, error)) {
    if (device.path().filename().string().starts_with("renderD")) {
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    }
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// The context is built around the data manager. The g_autoptr then drops this function's reference
// to the manager once the context has been made.
WebContext::WebContext(const AssetTable& assets, const Folders& folders,
                       std::function<void(WebKitDownload*)> on_download)
    : on_download_(std::move(on_download)) {
  g_autoptr(WebKitWebsiteDataManager) manager = data_manager(folders);
  context_.reset(webkit_web_context_new_with_website_data_manager(manager));

  // The session cookie of the site must survive a restart, as in a browser.
  if (folders.data) {
    // Cookies are kept beside WebKit's own data, in <data>/webkit/cookies.sqlite. Without a data
    // folder they stay with the ephemeral manager.
    const std::string cookies = (*folders.data / "webkit" / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_web_context_get_cookie_manager(context_.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  const std::string scheme(kLocalScheme);
  // The const_cast is only there because the C callback takes a gpointer, and serve_local_page
  // reads the table as const. No destroy notify is given, since the context does not own the
  // table.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), serve_local_page,
                                         const_cast<AssetTable*>(&assets), nullptr);
  // A secure origin of its own that may fetch other origins, as the start page does.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // The same scheme string is used for both registrations, so its pages count as a secure origin
  // and may make CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // A capture-free lambda converts to a plain function pointer for G_CALLBACK, and the object
  // comes back as user data. When no handler is set, the download is left to WebKit.
  g_signal_connect(context_.get(), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                     const auto& handler = static_cast<WebContext*>(self)->on_download_;
                     if (handler) handler(download);
                   }),
                   this);

  g_autoptr(GError) error = nullptr;
  // g_dir_make_tmp replaces the X's, so each context gets a fresh folder under the temporary
  // directory. If it fails, the context still works, and filter_store() returns null.
  g_autofree char* rules = g_dir_make_tmp("veyla-rules-XXXXXX", &error);
  if (!rules) {
    log::line("", std::string("no folder for content rules: ") + error->message);
    return;
  }
  rules_folder_ = rules;
  filter_store_.reset(webkit_user_content_filter_store_new(rules));
}

// Signals are disconnected first, so no download-started call can reach an object that is being
// torn down. The filter store is dropped before its folder is removed, and errors from remove_all
// are ignored.
WebContext::~WebContext() {
  g_signal_handlers_disconnect_by_data(context_.get(), this);
  filter_store_.reset();
  std::error_code ignored;
  if (!rules_folder_.empty()) std::filesystem::remove_all(rules_folder_, ignored);
}

}  // namespace veyla::shell::gtk
