/*
 * Wraps libcurl as a blocking HTTPS client that keeps one easy handle and one multi handle for its
 * whole life. create starts libcurl once per process and reads the extra trust variables. It then
 * makes both handles and sets the options that never change. Each send checks the headers, then
 * takes the mutex so one exchange runs at a time on the shared handles. Under the lock it applies
 * the per-request options, runs the transfer through the multi interface so a stop token can cut
 * it short, and turns the libcurl outcome into a reply or an error text that names the request.
 */
#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace veyla::platform {

namespace {

constexpr long kMaxRedirects = 10;

std::expected<void, std::string> start_libcurl() {
  // Once for the process, before the first handle, and never undone: clients may live until the
  // process ends. A function-local static makes concurrent first calls wait for the one.
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) {
    return std::unexpected(std::string("libcurl could not start: ") + curl_easy_strerror(started));
  }
  return {};
}

// The conventional variables add trust as OpenSSL's own tools read them; libcurl reads neither.
// Each replaces only its own default (the system's bundle file or certificate folder), so the
// system's store stays trusted through the other.
struct ExtraTrust {
  std::optional<std::string> file;
  std::optional<std::string> folder;
};

// An empty variable counts as unset. The check runs only when create calls it, so a file named
// later is not seen, and the error_code form turns a missing path into a false result instead of
// an exception.
std::expected<ExtraTrust, std::string> extra_trust_from_environment() {
  ExtraTrust trust;
  std::error_code error;
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) {
    if (!std::filesystem::is_regular_file(file, error)) {
      return std::unexpected(std::string("SSL_CERT_FILE names ") + file + ", which is not a file");
    }
    trust.file = file;
  }
  if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder) {
    if (!std::filesystem::is_directory(folder, error)) {
      return std::unexpected(std::string("SSL_CERT_DIR names ") + folder +
                             ", which is not a folder");
    }
    trust.folder = folder;
  }
  return trust;
}

// State for one send, reached by collect_body through CURLOPT_WRITEDATA: the bound copied from the
// request, the bytes received so far, and whether that bound cut the transfer.
struct Transfer {
  std::size_t limit = 0;
  std::string body;
  bool over_limit = false;
};

std::size_t collect_body(char* data, std::size_t, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  // body never grows past limit, so the subtraction cannot wrap. With limit 64 and 60 bytes held,
  // a 5-byte chunk gives 5 > 4 and stops the transfer, even though 4 of those bytes would still
  // fit.
  if (count > transfer.limit - transfer.body.size()) {
    transfer.over_limit = true;
    return 0;  // anything but `count` ends the transfer
  }
  transfer.body.append(data, count);
  return count;
}

// Header names must be tokens: printable ASCII above space, minus the separators. "x a" is refused
// for its space.
bool is_token_char(char c) {
  static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return c > ' ' && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
}

// A line break in a header would let a value smuggle in headers or requests of its own.
bool is_valid_header(const std::string& name, const std::string& value) {
  return !name.empty() && std::ranges::all_of(name, is_token_char) &&
         std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

std::expected<HeaderList, std::string> header_list(const HttpRequest& request) {
  HeaderList list(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    if (!is_valid_header(name, value)) {
      return std::unexpected("the header \"" + name + "\" is not a valid header");
    }
    // "name;" is libcurl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On success curl_slist_append returns the head of the list, which after the first item is the
    // pointer list already holds; releasing first keeps reset from freeing it. On failure the old
    // list is left whole and still owned by list, which frees it.
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) return std::unexpected(std::string("out of memory for the headers"));
    (void)list.release();
    list.reset(longer);
  }
  return list;
}

}  // namespace

std::string describe(const HttpRequest& request) {
  return (request.method == HttpRequest::Method::post ? "POST " : "GET ") + request.url;
}

// Kept behind a unique_ptr so that the mutex, which cannot move, and the error buffer, whose
// address libcurl holds through CURLOPT_ERRORBUFFER, stay in place when an HttpClient is moved.
struct HttpClient::Handles {
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
  }

  std::mutex mutex;  // one request at a time on the handles
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  char error[CURL_ERROR_SIZE] = {};
};

namespace {

// Sets an option and remembers the first one libcurl refused.
class Options {
 public:
  // After the first refusal, later set calls do nothing, so outcome reports that first code.
  explicit Options(CURL* easy) : easy_(easy) {}

  template <typename T>
  Options& set(CURLoption option, T value) {
    if (failure_ == CURLE_OK) failure_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }

  std::expected<void, std::string> outcome() const {
    if (failure_ == CURLE_OK) return {};
    return std::unexpected(std::string("libcurl refused a setting: ") +
                           curl_easy_strerror(failure_));
  }

 private:
  CURL* easy_;
  CURLcode failure_ = CURLE_OK;
};

// Sets everything that differs between requests on the reused easy handle. The header list, the
// transfer and request.body are used by pointer, so each must outlive the transfer.
std::expected<void, std::string> apply(CURL* easy, const HttpRequest& request, curl_slist* headers,
                                       Transfer& transfer) {
  Options options(easy);
  // The time-out is at least 1 ms because libcurl reads 0 as no time-out.
  // CURLOPT_MAXFILESIZE_LARGE refuses a reply whose announced length is over the bound, and
  // collect_body catches a reply that has no length.
  options.set(CURLOPT_URL, request.url.c_str())
      .set(CURLOPT_HTTPHEADER, headers)
      .set(CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout.count())))
      .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_reply_bytes))
      .set(CURLOPT_WRITEDATA, &transfer);
  if (request.method == HttpRequest::Method::post) {
    options.set(CURLOPT_POST, 1L)
        .set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()))
        .set(CURLOPT_POSTFIELDS, request.body.c_str());
  } else {
    // GET is set explicitly so that a POST from an earlier send does not carry over on the shared
    // handle.
    options.set(CURLOPT_HTTPGET, 1L);
  }
  return options.outcome();
}

// Runs the transfer until it ends: libcurl's result, or why it was cut short. The multi
// interface lets a stop request wake the wait at once instead of the time-out ending it.
std::expected<CURLcode, std::string> run_until_done(CURLM* multi, const std::stop_token& stop) {
  // If a stop was already requested, the callback runs at once and the wakeup makes the first poll
  // return without waiting.
  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  for (;;) {
    int running = 0;
    if (CURLMcode performed = curl_multi_perform(multi, &running); performed != CURLM_OK) {
      return std::unexpected(curl_multi_strerror(performed));
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
      }
      return std::unexpected(std::string("libcurl ended the transfer without a result"));
    }
    // Checked after perform, so a transfer that finished in the same round is reported as done
    // rather than stopped.
    if (stop.stop_requested()) {
      return std::unexpected(std::string("stopped before the reply was complete"));
    }
    // Waits up to 1000 ms for socket activity or a wakeup. libcurl's own time-out then shows up as
    // a finished transfer with an error code.
    if (CURLMcode polled = curl_multi_poll(multi, nullptr, 0, 1000, nullptr); polled != CURLM_OK) {
      return std::unexpected(curl_multi_strerror(polled));
    }
  }
}

std::expected<CURLcode, std::string> perform(CURLM* multi, CURL* easy,
                                             const std::stop_token& stop) {
  if (CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    return std::unexpected(curl_multi_strerror(added));
  }
  auto result = run_until_done(multi, stop);
  // Removed whatever the outcome, so the easy handle can be added again on the next send.
  curl_multi_remove_handle(multi, easy);
  return result;
}

}  // namespace

// The trust variables are checked before any handle is made, so a bad one fails without
// allocating.
std::expected<HttpClient, std::string> HttpClient::create(const std::string& user_agent) {
  if (auto started = start_libcurl(); !started) return std::unexpected(started.error());
  auto trust = extra_trust_from_environment();
  if (!trust) return std::unexpected(trust.error());

  auto handles = std::make_unique<Handles>();
  handles->easy = curl_easy_init();
  handles->multi = curl_multi_init();
  // When only one init succeeded, the Handles destructor frees that one as handles goes out of
  // scope.
  if (!handles->easy || !handles->multi) {
    return std::unexpected(std::string("libcurl could not make a connection handle"));
  }
  Options options(handles->easy);
  // These settings hold for the client's life: https only for the first request and for every
  // redirect, peer and host verification on, and the body routed to collect_body. libcurl copies
  // string options, so user_agent and the trust paths need not outlive this call.
  options.set(CURLOPT_USERAGENT, user_agent.c_str())
      .set(CURLOPT_NOSIGNAL, 1L)  // no alarms in a program with threads
      .set(CURLOPT_PROTOCOLS_STR, "https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "https")
      .set(CURLOPT_FOLLOWLOCATION, 1L)
      .set(CURLOPT_MAXREDIRS, kMaxRedirects)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_WRITEFUNCTION, collect_body)
      .set(CURLOPT_ERRORBUFFER, handles->error);
  if (trust->file) options.set(CURLOPT_CAINFO, trust->file->c_str());
  if (trust->folder) options.set(CURLOPT_CAPATH, trust->folder->c_str());
  if (auto set = options.outcome(); !set) return std::unexpected(set.error());
  return HttpClient(std::move(handles));
}

HttpClient::HttpClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
HttpClient::HttpClient(HttpClient&& other) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&& other) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpReply, std::string> HttpClient::send(const HttpRequest& request,
                                                       const std::stop_token& stop) {
  const auto failed = [&request](const std::string& what) {
    return std::unexpected(describe(request) + " failed: " + what);
  };
  auto headers = header_list(request);
  // Headers are checked before the lock, so a bad header fails at once and never waits behind
  // another send.
  if (!headers) return failed(headers.error());

  std::lock_guard lock(handles_->mutex);
  CURL* easy = handles_->easy;
  Transfer transfer{.limit = request.max_reply_bytes};
  // Cleared so that a message left by an earlier transfer is not reported for this one.
  handles_->error[0] = '\0';
  if (auto set = apply(easy, request, headers->get(), transfer); !set) return failed(set.error());
  auto result = perform(handles_->multi, easy, stop);
  if (!result) return failed(result.error());
  // Both routes lead to the same message. A reply whose length is over the bound ends with
  // CURLE_FILESIZE_EXCEEDED, while one read until close is cut by collect_body, which libcurl
  // reports as a write error.
  if (transfer.over_limit || *result == CURLE_FILESIZE_EXCEEDED) {
    return failed("the reply is longer than " + std::to_string(request.max_reply_bytes) + " bytes");
  }
  if (*result != CURLE_OK) {
    return failed(handles_->error[0] ? handles_->error : curl_easy_strerror(*result));
  }
  long status = 0;
  // After redirects, this is the status of the last reply.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return HttpReply{.status = status, .body = std::move(transfer.body)};
}

}  // namespace veyla::platform
