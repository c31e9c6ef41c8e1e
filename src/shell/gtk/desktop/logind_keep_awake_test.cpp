/*
 * Tests the logind keep-awake against a mock logind on a private bus, with DBUS_SYSTEM_BUS_ADDRESS
 * pointing the process's system bus at it. While awake it holds one idle/block lock, and going
 * back to sleep or destroying the object withdraws it. With no logind the request is refused and
 * succeeds once logind appears, and an address that leads nowhere is refused as well.
 */
#include "shell/gtk/desktop/logind_keep_awake.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "shell/gtk/desktop/test_bus.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::shell::gtk {
namespace {

using shell::gtk::testing::MockTemplate;
using shell::gtk::testing::PrivateBus;
using shell::gtk::testing::wait_until_iterating;

// what, who, why, mode
using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;

constexpr const char* kSystemBus = "DBUS_SYSTEM_BUS_ADDRESS";

// Points this process's system bus at `address` while it lives.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    // An unset variable and an empty one both leave old_ empty, so both come back as unset.
    if (const char* old = std::getenv(kSystemBus)) old_ = old;
    // Overwrite is 1, so any earlier value is replaced until the destructor puts it back.
    setenv(kSystemBus, address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (old_.empty()) {
      unsetenv(kSystemBus);
    } else {
      setenv(kSystemBus, old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

class LogindKeepAwakeTest : public ::testing::Test {
 protected:
  void start_logind() {
    // Started on demand, so a test can first ask while nothing owns the logind name.
    logind = std::make_unique<MockTemplate>(bus, "logind");
    ASSERT_TRUE(bus.wait_for_name("org.freedesktop.login1"));
  }

  // The locks that the mock's logind holds.
  std::vector<Inhibitor> inhibitors() const {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus.connection(), "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "ListInhibitors", nullptr, G_VARIANT_TYPE("(a(ssssuu))"),
        G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << error->message;
      return {};
    }
    std::vector<Inhibitor> found;
    g_autoptr(GVariantIter) iter = nullptr;
    g_variant_get(reply, "(a(ssssuu))", &iter);
    const char *what, *who, *why, *mode;
    guint32 uid, pid;
    // The &s strings are borrowed from the reply; emplace_back copies them into std::string before
    // the next iteration releases them.
    while (g_variant_iter_loop(iter, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
      found.emplace_back(what, who, why, mode);
    }
    return found;
  }

  // Members are built in declaration order: the bus, the address pointing at it, then keep_awake.
  // They are destroyed in reverse, so keep_awake withdraws its lock while the bus and the variable
  // still stand.
  PrivateBus bus;
  SystemBusAddress system_bus{bus.address()};
  std::unique_ptr<MockTemplate> logind;
  std::unique_ptr<KeepAwake> keep_awake = logind_keep_awake("Veyla", "Keeping this computer awake");
};

TEST_F(LogindKeepAwakeTest, HoldsOneIdleLockWhileAwake) {
  start_logind();
  ASSERT_TRUE(keep_awake->set_awake(true));
  ASSERT_TRUE(keep_awake->set_awake(true));  // still the one lock
  EXPECT_EQ(inhibitors(),
            std::vector<Inhibitor>({{"idle", "Veyla", "Keeping this computer awake", "block"}}));

  // The mock drops a lock when it sees the descriptor closed, on its own time.
  ASSERT_TRUE(keep_awake->set_awake(false));
  EXPECT_TRUE(wait_until_iterating([&] { return inhibitors().empty(); }));

  ASSERT_TRUE(keep_awake->set_awake(true));
  EXPECT_EQ(inhibitors().size(), 1u);
  keep_awake.reset();
  EXPECT_TRUE(wait_until_iterating([&] { return inhibitors().empty(); }));
}

TEST_F(LogindKeepAwakeTest, RefusedWithoutLogindAndAskedAgainLater) {
  // Nothing owns the logind name yet, so the Inhibit call fails.
  auto refused = keep_awake->set_awake(true);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("couldn't take an inhibitor lock from logind: "),
            std::string::npos)
      << refused.error();
  EXPECT_TRUE(keep_awake->set_awake(false));  // nothing held, nothing to withdraw

  start_logind();
  // A refused request leaves no lock behind, so the next one asks logind again and now succeeds.
  ASSERT_TRUE(keep_awake->set_awake(true));
  EXPECT_EQ(inhibitors().size(), 1u);
}

TEST(LogindKeepAwake, RefusedWithoutASystemBus) {
  veyla::testing::TempDir folder;
  // The socket path is in an empty folder, so connecting fails before any call is made.
  SystemBusAddress nowhere("unix:path=" + (folder.path() / "no-bus").string());
  auto keep_awake = logind_keep_awake("Veyla", "Keeping this computer awake");
  auto refused = keep_awake->set_awake(true);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("couldn't connect to the system bus: "))
      << refused.error();
}

}  // namespace
}  // namespace veyla::shell::gtk
