/*
 * Runs a Python HTTPS server as a child process for tests and talks to it only through files in a
 * private temporary folder. The constructor first has openssl make a certificate authority and a
 * server certificate signed by it. It then starts the script and waits for the script to write its
 * port. reply() writes every scripted answer to replies.json for the script to read. requests()
 * reads back the requests the script appended to requests.jsonl, one JSON object per line, with
 * bodies hex encoded both ways.
 */
#include "tests/support/https_test_server.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/ascii.hpp"
#include "common/files.hpp"
#include "platform/atomic_file.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::testing {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kOpenssl = "/usr/bin/openssl";
// How long the constructor waits for the port file before it gives up.
constexpr auto kStartLimit = std::chrono::seconds(30);

// Runs openssl inside `folder`, so relative file names in `arguments` land there; a start failure
// or a nonzero exit throws.
void run_openssl(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  auto child = platform::ChildProcess::spawn(kOpenssl, arguments, folder);
  if (!child) throw std::runtime_error("cannot run openssl: " + child.error());
  auto ended = (*child)->wait();
  if (!ended || ended->code != 0) {
    throw std::runtime_error("openssl " + arguments.front() + " failed making test certificates");
  }
}

// A certificate authority of its own and a server certificate that it signed for `names`.
void make_certificates(const std::filesystem::path& folder, const std::string& names) {
  const std::vector<std::string> new_key{"-newkey", "ec", "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with_key = [&new_key](std::vector<std::string> arguments) {
    // Puts the key options right after the subcommand, so {"req", "-x509", ...} becomes {"req",
    // "-newkey", "ec", ..., "-nodes", "-x509", ...}.
    arguments.insert(arguments.begin() + 1, new_key.begin(), new_key.end());
    return arguments;
  };
  run_openssl(folder, with_key({"req", "-x509", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                                "-subj", "/CN=Veyla test CA", "-addext",
                                "basicConstraints=critical,CA:TRUE", "-addext",
                                "keyUsage=critical,keyCertSign,cRLSign"}));
  run_openssl(folder, with_key({"req", "-keyout", "server.key", "-out", "server.csr", "-subj",
                                "/CN=localhost"}));
  // Extensions for the signing step below; `names` becomes the subjectAltName.
  std::ofstream(folder / "server.ext") << "subjectAltName=" << names
                                       << "\nbasicConstraints=CA:FALSE"
                                          "\nkeyUsage=critical,digitalSignature"
                                          "\nextendedKeyUsage=serverAuth\n";
  // Signs the request with the authority's key; serial 1 is enough because this authority signs
  // only this one certificate.
  run_openssl(folder,
              {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
               "-set_serial", "1", "-days", "2", "-out", "server.pem", "-extfile", "server.ext"});
}

// Lowercase hex, two digits per byte: byte 0xA5 gives "a5", and an empty input gives "".
std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

std::string from_hex(std::string_view text) {
  std::string bytes;
  // Reads pairs of digits; with an odd length the last lone digit is dropped.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    unsigned value = 0;
    std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// The body goes as hex so any bytes survive being put into JSON.
nlohmann::json reply_json(const ScriptedReply& reply) {
  return {{"status", reply.status},
          {"headers", reply.headers},
          {"body", to_hex(reply.body)},
          {"hang", reply.hang},
          {"close_delimited", reply.close_delimited}};
}

}  // namespace

// A linear scan that returns the first match, so repeated headers give their earliest value.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [header_name, value] : headers) {
    if (equal_ignoring_ascii_case(header_name, name)) return value;
  }
  return std::nullopt;
}

HttpsTestServer::HttpsTestServer(std::string names) {
  const auto& folder = folder_.path();
  make_certificates(folder, names);
  ca_file_ = folder / "ca.pem";
  auto process = platform::ChildProcess::spawn(
      kPython, {VEYLA_HTTPS_SERVER_SCRIPT, "server.pem", "server.key", folder.string()}, folder);
  if (!process) throw std::runtime_error("cannot start the HTTPS test server: " + process.error());
  process_ = *process;

  // It writes its port once it listens; a server that has ended never will.
  std::optional<std::string> port;
  // Stops when the port file exists, when the child has exited, or when try_wait cannot tell.
  wait_until(
      [&] {
        port = read_whole_file(folder / "port");
        if (port) return true;
        auto ended = process_->try_wait();
        return !ended || *ended;
      },
      kStartLimit);
  if (port) {
    // from_chars stops at the first non-digit, so a trailing newline in the file does no harm.
    std::from_chars(port->data(), port->data() + port->size(), port_);
    return;
  }
  (void)process_->terminate();
  (void)process_->wait();
  // The child is stopped and reaped before throwing, and its log goes into the message.
  throw std::runtime_error("the HTTPS test server did not start: " +
                           read_whole_file(folder / "server.log").value_or(""));
}

// Stops the child and waits for it, so no server outlives the object.
HttpsTestServer::~HttpsTestServer() {
  (void)process_->terminate();
  (void)process_->wait();
}

// Dereferences the parse result unchecked, relying on url("/") always being parseable.
Url HttpsTestServer::base_url() const { return *Url::parse(url("/")); }

std::string HttpsTestServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpsTestServer::reply(const std::string& path, ScriptedReply reply) {
  // The lock keeps concurrent calls from mixing map updates and file writes.
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
  nlohmann::json all = nlohmann::json::object();
  // The whole map is dumped on every call, so the file holds every scripted path, not only the
  // newest.
  for (const auto& [scripted_path, scripted] : replies_) all[scripted_path] = reply_json(scripted);
  auto written = platform::write_file_atomically(folder_.path() / "replies.json", all.dump());
  if (!written) throw std::runtime_error("cannot script the HTTPS test server: " + written.error());
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  std::vector<RecordedRequest> requests;
  std::ifstream file(folder_.path() / "requests.jsonl");
  std::string line;
  while (std::getline(file, line)) {
    // Parses without exceptions; a bad line comes back discarded instead of throwing.
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_discarded()) continue;  // the last line may be half written
    // at() throws when a field is missing, so a whole line without its fields ends the read.
    requests.push_back({.method = entry.at("method"),
                        .target = entry.at("target"),
                        .headers = entry.at("headers"),
                        .body = from_hex(entry.at("body").get<std::string>())});
  }
  return requests;
}

}  // namespace veyla::testing
