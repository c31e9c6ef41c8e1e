#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/url.hpp"
#include "platform/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::testing {

struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool hang = false;             // reads the request and never answers
  bool close_delimited = false;  // no length: the body ends when the connection closes
};

struct RecordedRequest {
  std::string method;
  std::string target;  // the path and the query, as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, whatever its case.
  std::optional<std::string> header(std::string_view name) const;
};

// A real HTTPS server on 127.0.0.1 (tests/support/https_test_server.py), answering with a
// certificate from a certificate authority made for it with the openssl command. Clients trust
// it through SSL_CERT_FILE set to ca_file(). Every request is recorded before it is answered, so
// a client that has its reply finds its request in requests().
class HttpsTestServer {
 public:
  // `names`: the subjectAltName of the server's certificate. Throws std::runtime_error when the
  // server cannot be made or does not start.
  explicit HttpsTestServer(std::string names = "DNS:localhost,IP:127.0.0.1");
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  Url base_url() const;  // "https://127.0.0.1:<port>/"
  std::string url(std::string_view path) const;
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // From now on, requests for `path` (without the query) get this reply.
  void reply(const std::string& path, ScriptedReply reply);
  std::vector<RecordedRequest> requests() const;

 private:
  TempDir folder_;
  std::filesystem::path ca_file_;
  std::shared_ptr<platform::ChildProcess> process_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::map<std::string, ScriptedReply> replies_;  // guarded by mutex_
};

}  // namespace veyla::testing
