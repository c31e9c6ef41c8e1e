// A stand-in for the Kestrow engine. It answers the engine's HTTP API on 127.0.0.1 with replies
// that a test scripts, records every request byte for byte, and can exit with a chosen code,
// run without answering, or refuse to quit. Installed as kestrow/TolvarenKestrow.exe beside the
// test programs; started by the program under test with the engine's command line, or by a test.
//
// Everything goes through the folder named by $VEYLA_FAKE_ENGINE_DIR:
//   mode         read at start: "serve" (the default), "deaf" (runs without listening) or
//                "exit N" (exits at once with code N)
//   reply/KEY    the raw reply to a request; KEY is the method and the path with each '/' as
//                '_' ("GET_api_status"). Without it: status 200 and {"ok":true}
//   hang         present: requests are recorded and never answered
//   chunk        N: replies go out N bytes at a time, as separate packets
//   trickle/KEY  N: the reply to that request goes out one byte every N ms, from a thread of its
//                own, so that other requests are answered meanwhile
//   stay         present: a quit request is answered but the engine keeps running
//   starts       written: one JSON line per start, once it listens (or knows it won't)
//   requests     written: each request as its length in decimal, a line feed, the bytes
//   trickling    written: the KEY of each reply that has begun to trickle, one a line
// It ends by itself when the process that started it goes.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kDefaultReply[] =
    "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"ok\":true}";
constexpr int kWatchMilliseconds = 100;
constexpr int kRequestReadSeconds = 5;

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (!in || error) return std::nullopt;
  std::string content(size, '\0');
  in.read(content.data(), static_cast<std::streamsize>(size));
  return content;
}

// One write per record, so that a test reading at the same time never sees half of it.
void append(const fs::path& path, const std::string& record) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, record.data(), record.size());
  close(fd);
}

bool is_null_device(int fd) {
  struct stat device {};
  struct stat null {};
  return fstat(fd, &device) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(device.st_mode) &&
         device.st_rdev == null.st_rdev;
}

// Descriptors above standard error that the starting process passed on.
std::vector<int> inherited_descriptors() {
  std::vector<int> found;
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return found;
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != dirfd(folder)) found.push_back(fd);
  }
  closedir(folder);
  return found;
}

struct Start {
  json record;
  fs::path dir;
  void write(bool listening, const std::string& problem = "") {
    record["listening"] = listening;
    if (!problem.empty()) record["problem"] = problem;
    append(dir / "starts", record.dump() + "\n");
  }
};

std::string request_key(const std::string& request) {
  const auto line_end = request.find("\r\n");
  std::string line = request.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = line.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) return "malformed";
  std::string key = line.substr(0, first) + line.substr(first + 1, second - first - 1);
  for (char& c : key) {
    if (c == '/') c = '_';
  }
  return key;
}

std::size_t content_length(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto found = lower.find("\r\ncontent-length:");
  if (found == std::string::npos) return 0;
  return std::strtoul(head.c_str() + found + 17, nullptr, 10);
}

// The head and as much of the body as Content-Length says, or what came before the client went.
std::string read_request(int client) {
  const timeval limit{.tv_sec = kRequestReadSeconds, .tv_usec = 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request;
  char buffer[4096];
  for (;;) {
    const auto head_end = request.find("\r\n\r\n");
    if (head_end != std::string::npos &&
        request.size() >= head_end + 4 + content_length(request.substr(0, head_end + 2))) {
      return request;
    }
    const ssize_t count = recv(client, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return request;
    request.append(buffer, static_cast<std::size_t>(count));
  }
}

void send_all(int client, const std::string& bytes, std::size_t chunk,
              std::chrono::milliseconds gap) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const std::size_t size = std::min(chunk, bytes.size() - sent);
    const ssize_t count = send(client, bytes.data() + sent, size, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
    if (chunk < bytes.size()) std::this_thread::sleep_for(gap);
  }
}

int open_listener(std::uint16_t port, std::string& problem) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    problem = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// Answers one connection. Returns false when the engine should end.
bool serve_one(int listener, const fs::path& dir, std::vector<int>& held) {
  const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return true;
  const std::string request = read_request(client);
  append(dir / "requests", std::to_string(request.size()) + "\n" + request);
  if (fs::exists(dir / "hang")) {
    held.push_back(client);
    return true;
  }
  const std::string key = request_key(request);
  const std::string reply = read_file(dir / "reply" / key).value_or(kDefaultReply);
  const std::size_t chunk =
      std::strtoul(read_file(dir / "chunk").value_or("0").c_str(), nullptr, 10);
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (const auto trickle = read_file(dir / "trickle" / key)) {
    const std::chrono::milliseconds gap(std::strtoul(trickle->c_str(), nullptr, 10));
    append(dir / "trickling", key + "\n");
    std::thread([client, reply, gap] {
      send_all(client, reply, 1, gap);
      close(client);
    }).detach();
  } else {
    send_all(client, reply, chunk == 0 ? reply.size() : chunk, std::chrono::milliseconds(1));
    close(client);
  }
  return key != "POST_api_quit" || fs::exists(dir / "stay");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> inherited = inherited_descriptors();
  const char* dir_variable = std::getenv("VEYLA_FAKE_ENGINE_DIR");
  if (!dir_variable) {
    std::fprintf(stderr, "fake engine: VEYLA_FAKE_ENGINE_DIR names no folder\n");
    return 2;
  }
  const pid_t parent = getppid();
  Start start{.record = json::object(), .dir = dir_variable};
  std::uint16_t port = 0;
  json arguments = json::array();
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(argv[i]);
    if (std::string(argv[i]) == "--port" && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    }
  }
  start.record = {{"pid", getpid()},
                  {"argv", arguments},
                  {"cwd", fs::current_path().string()},
                  {"stdio_null", is_null_device(0) && is_null_device(1) && is_null_device(2)},
                  {"inherited", inherited}};

  std::string mode = read_file(start.dir / "mode").value_or("serve");
  if (mode.starts_with("exit ")) {
    start.write(false);
    return std::atoi(mode.c_str() + 5);
  }
  int listener = -1;
  if (mode != "deaf") {
    std::string problem;
    listener = open_listener(port, problem);
    if (listener < 0) {
      start.write(false, problem);
      return 3;
    }
  }
  start.write(listener >= 0);

  std::vector<int> held;  // connections left hanging
  while (getppid() == parent) {
    if (listener < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWatchMilliseconds));
      continue;
    }
    pollfd watched{.fd = listener, .events = POLLIN, .revents = 0};
    if (poll(&watched, 1, kWatchMilliseconds) <= 0) continue;
    if (!serve_one(listener, start.dir, held)) return 0;
  }
  return 0;
}
