#pragma once

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk::testing {

// Iterates the default main context until the condition holds; false when the time-out passed.
bool wait_until_iterating(const std::function<bool()>& condition,
                          std::chrono::seconds timeout = std::chrono::seconds(60));

// A dbus-daemon of the test's own (no service folders), so parallel tests never meet on
// well-known names, and a connection to it.
class PrivateBus {
 public:
  PrivateBus();  // throws std::runtime_error when the daemon does not start
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  GDBusConnection* connection() const { return connection_.get(); }
  const std::string& address() const { return address_; }

  // Waits until someone owns the name.
  bool wait_for_name(const std::string& name) const;

 private:
  GObjectRef<GSubprocess> daemon_;
  std::string address_;
  GObjectRef<GDBusConnection> connection_;
};

// One of the fake services of tests/support/dbus, run on the private bus until destroyed.
class FakeService {
 public:
  FakeService(const PrivateBus& bus, const std::string& script,
              const std::vector<std::string>& arguments);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

 private:
  GObjectRef<GSubprocess> process_;
};

// python-dbusmock serving one of its templates ("logind") on the private bus, which it takes for
// the system bus, until destroyed.
class MockTemplate {
 public:
  MockTemplate(const PrivateBus& bus, const std::string& name);
  ~MockTemplate();
  MockTemplate(const MockTemplate&) = delete;
  MockTemplate& operator=(const MockTemplate&) = delete;

 private:
  GObjectRef<GSubprocess> process_;
};

// Runs a fake's one-shot command on the private bus while the main context keeps running (the
// command may call back into this process); its standard output, or what went wrong.
std::expected<std::string, std::string> run_fake_command(const PrivateBus& bus,
                                                         const std::string& script,
                                                         const std::vector<std::string>& arguments);

// The JSON lines a fake has written to its report file so far.
std::vector<nlohmann::json> read_report(const std::filesystem::path& path);

}  // namespace veyla::shell::gtk::testing
