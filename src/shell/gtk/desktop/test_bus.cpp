/*
 * Gives each test a dbus-daemon of its own and runs Python fakes against it. PrivateBus starts the
 * daemon, reads its address and connects. FakeService, MockTemplate and run_fake_command start
 * scripts with that address in their environment, through launchers whose children get SIGTERM
 * when the test process dies. Every wait, including stopping a child, iterates the default main
 * context, because a child may be calling back into this process while it is awaited; callers must
 * therefore own that context.
 */
#include "shell/gtk/desktop/test_bus.hpp"

#include <sys/prctl.h>

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "tests/support/wait_until.hpp"

namespace veyla::shell::gtk::testing {

namespace {

// Debian's interpreter, which has the GObject bindings the fakes use.
constexpr const char* kPython = "/usr/bin/python3";

// The returned pointers point into script_path and arguments, so the caller keeps both alive while
// argv is in use. The list ends with the null that spawnv needs.
std::vector<const char*> argv_of(const std::string& script,
                                 const std::vector<std::string>& arguments,
                                 std::string& script_path) {
  script_path = std::string(VEYLA_DBUS_FAKES_DIR) + "/" + script;
  std::vector<const char*> argv{kPython, script_path.c_str()};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return argv;
}

// Children end with the test process, also when it dies before its destructors run: one left
// behind would keep ctest waiting for the end of the test's output.
GObjectRef<GSubprocessLauncher> launcher_for_test(GSubprocessFlags flags) {
  GObjectRef<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
  // The setup runs in the child between fork and exec, so the death signal applies to the script
  // itself.
  g_subprocess_launcher_set_child_setup(
      launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
  return launcher;
}

GObjectRef<GSubprocessLauncher> launcher_on(
    const PrivateBus& bus, GSubprocessFlags flags,
    const char* address_variable = "DBUS_SESSION_BUS_ADDRESS") {
  auto launcher = launcher_for_test(flags);
  // Points the child's session-bus variable, or the one named, at the private bus; TRUE overwrites
  // any inherited value.
  g_subprocess_launcher_setenv(launcher.get(), address_variable, bus.address().c_str(), TRUE);
  return launcher;
}

GObjectRef<GSubprocess> spawn(GSubprocessLauncher* launcher, const char* const* argv,
                              const std::string& what) {
  g_autoptr(GError) error = nullptr;
  GObjectRef<GSubprocess> process(g_subprocess_launcher_spawnv(launcher, argv, &error));
  // Throws on failure, so a constructor that uses it never yields an object without a process.
  if (!process) throw std::runtime_error("couldn't start " + what + ": " + error->message);
  return process;
}

// Keeps the main context running meanwhile: the process may be waiting for an answer from us.
void stop(GSubprocess* process) {
  // Asks politely first. If the process is still running after the wait's default 60 seconds, it
  // is killed and awaited again, because the async callback writes into the local ended.
  g_subprocess_send_signal(process, SIGTERM);
  bool ended = false;
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &ended);
  if (!wait_until_iterating([&] { return ended; })) {
    g_subprocess_force_exit(process);
    wait_until_iterating([&] { return ended; });
  }
}

}  // namespace

bool wait_until_iterating(const std::function<bool()>& condition, std::chrono::seconds timeout) {
  // Wakes the loop now and then, for conditions that change without an event of its own.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const bool met = veyla::testing::wait_until(condition, timeout,
                                              [] { g_main_context_iteration(nullptr, TRUE); });
  g_source_remove(tick);
  return met;
}

PrivateBus::PrivateBus() {
  g_autoptr(GError) error = nullptr;
  // --print-address writes the address as the first line of stdout, and --nofork keeps the daemon
  // as this child, so stop() can end it.
  const char* const argv[] = {"dbus-daemon", "--config-file=" VEYLA_DBUS_SESSION_CONF,
                              "--print-address", "--nofork", nullptr};
  daemon_.reset(g_subprocess_launcher_spawnv(
      launcher_for_test(G_SUBPROCESS_FLAGS_STDOUT_PIPE).get(), argv, &error));
  if (!daemon_) throw std::runtime_error(std::string("no dbus-daemon: ") + error->message);
  g_autoptr(GDataInputStream) out =
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get()));
  // Blocks until the daemon prints its address or closes its output.
  g_autofree char* line = g_data_input_stream_read_line(out, nullptr, nullptr, &error);
  if (!line) {
    // A throwing constructor runs no destructor, so the daemon is stopped here before each throw.
    stop(daemon_.get());
    throw std::runtime_error("dbus-daemon printed no address");
  }
  address_ = line;
  // Authenticates as a client and registers with the daemon, as any message-bus connection does.
  connection_.reset(g_dbus_connection_new_for_address_sync(
      line,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!connection_) {
    stop(daemon_.get());
    throw std::runtime_error(std::string("couldn't connect to the test bus: ") + error->message);
  }
}

PrivateBus::~PrivateBus() {
  // Closed from this side first, then released, and only then is the daemon stopped.
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  connection_.reset();
  stop(daemon_.get());
}

bool PrivateBus::wait_for_name(const std::string& name) const {
  bool owned = false;
  // The appeared callback only sets the flag. The watch is removed before returning, so no later
  // callback writes to owned after it is gone.
  const guint watch = g_bus_watch_name_on_connection(
      connection(), name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer data) {
        *static_cast<bool*>(data) = true;
      },
      nullptr, &owned, nullptr);
  const bool appeared = wait_until_iterating([&] { return owned; });
  g_bus_unwatch_name(watch);
  return appeared;
}

FakeService::FakeService(const PrivateBus& bus, const std::string& script,
                         const std::vector<std::string>& arguments) {
  std::string script_path;
  const auto argv = argv_of(script, arguments, script_path);
  // No pipes: the fake's output goes wherever the test's own output goes.
  process_ = spawn(launcher_on(bus, G_SUBPROCESS_FLAGS_NONE).get(), argv.data(), script);
}

FakeService::~FakeService() { stop(process_.get()); }

MockTemplate::MockTemplate(const PrivateBus& bus, const std::string& name) {
  // --system makes dbusmock use the system bus, hence the private address is given as
  // DBUS_SYSTEM_BUS_ADDRESS below.
  const char* const argv[] = {kPython,      "-m",         "dbusmock", "--system",
                              "--template", name.c_str(), nullptr};
  // The mock writes a line for every call it serves.
  process_ =
      spawn(launcher_on(bus, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, "DBUS_SYSTEM_BUS_ADDRESS").get(),
            argv, "dbusmock " + name);
}

MockTemplate::~MockTemplate() { stop(process_.get()); }

std::expected<std::string, std::string> run_fake_command(
    const PrivateBus& bus, const std::string& script, const std::vector<std::string>& arguments) {
  std::string script_path;
  const auto argv = argv_of(script, arguments, script_path);
  // Both outputs are piped: stdout becomes the result, and stderr the error text.
  auto launcher = launcher_on(bus, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                 G_SUBPROCESS_FLAGS_STDERR_PIPE));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) process =
      g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error);
  if (!process) return std::unexpected("couldn't start " + script + ": " + error->message);

  struct Outcome {
    bool done = false;
    std::string out;
    std::string err;
  } outcome;
  // Collects both outputs until the process exits, with no input; the callback fills outcome,
  // which lives in this frame.
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& finished = *static_cast<Outcome*>(data);
        g_autofree char* out = nullptr;
        g_autofree char* err = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, &err, nullptr);
        finished.out = out ? out : "";
        finished.err = err ? err : "";
        finished.done = true;
      },
      &outcome);
  // On time-out the process is stopped and the callback is awaited once more before returning,
  // because it writes into outcome.
  if (!wait_until_iterating([&] { return outcome.done; })) {
    stop(process);
    wait_until_iterating([&] { return outcome.done; });
    return std::unexpected(script + " did not finish");
  }
  // A non-zero exit status or death by a signal counts as failure, reported with the script's
  // stderr.
  if (!g_subprocess_get_successful(process)) {
    return std::unexpected(script + " failed: " + outcome.err);
  }
  return outcome.out;
}

std::vector<nlohmann::json> read_report(const std::filesystem::path& path) {
  std::vector<nlohmann::json> entries;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    // Parses without exceptions and skips any line that is not valid JSON. A file that does not
    // exist yields no lines, so the list is empty.
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) entries.push_back(std::move(entry));  // the last may be half written
  }
  return entries;
}

}  // namespace veyla::shell::gtk::testing
