#include "tests/support/fake_engine.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "common/files.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::testing {

namespace {

constexpr char kDirVariable[] = "VEYLA_FAKE_ENGINE_DIR";
// The stand-in records in files that it writes as it goes: tests wait, in real time, for them.
constexpr auto kRecordWait = std::chrono::seconds(10);

// Joins the method and path and turns each '/' into '_': "GET" and "/api/status" give
// "GET_api_status", the key the program looks up.
std::string file_key(std::string_view method, std::string_view path) {
  std::string key = std::string(method) + std::string(path);
  for (char& c : key) {
    if (c == '/') c = '_';
  }
  return key;
}

}  // namespace

// Binding port 0 lets the system pick a free port, which getsockname reads back before the socket
// is closed.
std::uint16_t free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

FakeEngine::FakeEngine() : port_(free_loopback_port()) {
  std::filesystem::create_directory(dir_.path() / "reply");
  std::filesystem::create_directory(dir_.path() / "trickle");
  // Exported so that any engine this process spawns, whether by the program under test or by
  // start(), finds the same folder.
  setenv(kDirVariable, dir_.path().c_str(), 1);
}

FakeEngine::~FakeEngine() {
  kill();
  unsetenv(kDirVariable);
}

std::filesystem::path FakeEngine::program_folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path FakeEngine::program() {
  return program_folder() / "kestrow" / "TolvarenKestrow.exe";
}

void FakeEngine::set_mode(std::string_view mode) const { dir_.write("mode", std::string(mode)); }

void FakeEngine::reply(std::string_view method, std::string_view path, std::string_view raw) const {
  dir_.write("reply/" + file_key(method, path), std::string(raw));
}

void FakeEngine::reply_json(std::string_view method, std::string_view path,
                            const nlohmann::json& body, int status) const {
  // The reason phrase is always "X": status 404 gives "HTTP/1.0 404 X\r\n\r\n" followed by the
  // dumped body.
  reply(method, path, "HTTP/1.0 " + std::to_string(status) + " X\r\n\r\n" + body.dump());
}

void FakeEngine::set_chunk(std::size_t bytes) const { dir_.write("chunk", std::to_string(bytes)); }

void FakeEngine::set_trickle(std::string_view method, std::string_view path,
                             std::chrono::milliseconds gap) const {
  dir_.write("trickle/" + file_key(method, path), std::to_string(gap.count()));
}

void FakeEngine::set_flag(std::string_view name, bool on) const {
  const auto path = dir_.path() / name;
  // Only a flag file's presence matters, so turning a flag on writes an empty file and turning it
  // off removes it.
  if (on) {
    dir_.write(std::string(name), "");
  } else {
    std::filesystem::remove(path);
  }
}

std::vector<std::string> FakeEngine::requests() const {
  std::vector<std::string> found;
  const std::string log = read_whole_file(dir_.path() / "requests").value_or("");
  std::size_t pos = 0;
  while (pos < log.size()) {
    const auto line_end = log.find('\n', pos);
    // Each record is a decimal length, a line feed, then that many bytes, because requests contain
    // line feeds of their own: "3\nabc2\nde" gives "abc" and "de".
    const std::size_t length = std::stoul(log.substr(pos, line_end - pos));
    found.push_back(log.substr(line_end + 1, length));
    pos = line_end + 1 + length;
  }
  return found;
}

std::vector<std::string> FakeEngine::request_lines() const {
  std::vector<std::string> lines;
  for (const auto& request : requests()) {
    // Cuts at " HTTP/": "GET /api/status HTTP/1.1\r\n..." becomes "GET /api/status".
    const auto line = request.substr(0, request.find(" HTTP/"));
    lines.push_back(line);
  }
  return lines;
}

std::vector<nlohmann::json> FakeEngine::starts() const {
  std::vector<nlohmann::json> found;
  std::istringstream lines(read_whole_file(dir_.path() / "starts").value_or(""));
  for (std::string line; std::getline(lines, line);) found.push_back(nlohmann::json::parse(line));
  return found;
}

bool FakeEngine::wait_for_starts(std::size_t count) const {
  return wait_until([&] { return starts().size() >= count; }, kRecordWait);
}

bool FakeEngine::wait_for_trickle() const {
  return wait_until(
      [&] { return !read_whole_file(dir_.path() / "trickling").value_or("").empty(); },
      kRecordWait);
}

void FakeEngine::start(const std::filesystem::path& program) {
  // Starts are counted first, so the wait is for one more record than before rather than for any
  // record.
  const std::size_t before = starts().size();
  auto started = platform::ChildProcess::spawn(program, {"--port", std::to_string(port_)},
                                               program.parent_path());
  ASSERT_TRUE(started) << started.error();
  process_ = *started;
  ASSERT_TRUE(wait_for_starts(before + 1)) << "the stand-in engine did not record its start";
}

void FakeEngine::kill() {
  // Does nothing when no program was started or it was already killed; the reset makes a second
  // call a no-op.
  if (!process_) return;
  (void)process_->terminate();
  (void)process_->wait();
  process_.reset();
}

}  // namespace veyla::testing
