#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::testing {

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t free_loopback_port();

// The stand-in engine program (tests/support/fake_engine_main.cpp) for one test: its scripts,
// its records, and a port of the test's own. Whoever starts the program in the test's process
// reaches this folder through the environment. One at a time per process.
class FakeEngine {
 public:
  FakeEngine();
  ~FakeEngine();  // ends the engine it started itself
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  // The folder that holds kestrow/TolvarenKestrow.exe: the test program's own.
  static std::filesystem::path program_folder();
  static std::filesystem::path program();

  std::uint16_t port() const { return port_; }

  // "serve", "deaf" or "exit N", for the next start.
  void set_mode(std::string_view mode) const;
  // The raw bytes that answer `method` `path`.
  void reply(std::string_view method, std::string_view path, std::string_view raw) const;
  void reply_json(std::string_view method, std::string_view path, const nlohmann::json& body,
                  int status = 200) const;
  void set_hang(bool on) const { set_flag("hang", on); }
  void set_stay(bool on) const { set_flag("stay", on); }
  void set_chunk(std::size_t bytes) const;
  // The reply to `method` `path` goes out one byte every `gap`, while other requests are answered.
  void set_trickle(std::string_view method, std::string_view path,
                   std::chrono::milliseconds gap) const;

  // Every request so far, byte for byte, in order.
  std::vector<std::string> requests() const;
  // "METHOD PATH" of every request so far.
  std::vector<std::string> request_lines() const;
  // One record per start: pid, argv, cwd, stdio_null, inherited, listening.
  std::vector<nlohmann::json> starts() const;
  // Waits (in real time, a few seconds at most) until `count` starts are recorded.
  bool wait_for_starts(std::size_t count) const;
  // Waits (in real time, a few seconds at most) until a reply has begun to trickle.
  bool wait_for_trickle() const;

  // Starts the program (or a copy of it elsewhere) as another program would have, and returns
  // once it listens.
  void start(const std::filesystem::path& program = FakeEngine::program());
  // Kills the program started by start().
  void kill();

 private:
  void set_flag(std::string_view name, bool on) const;

  TempDir dir_;
  std::uint16_t port_;
  std::shared_ptr<platform::ChildProcess> process_;
};

}  // namespace veyla::testing
