/*
 * Checks hardware_acceleration_policy on temporary folders of device entries: a render node beside
 * a card gives always, while a card alone, or a folder that does not exist, gives never.
 */
#include "shell/gtk/web_context.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace veyla::shell::gtk {
namespace {

TEST(HardwareAcceleration, ARenderNodeKeepsWebKitsDefault) {
  testing::TempDir devices;
  devices.write("card0", "");
  devices.write("renderD128", "");
  EXPECT_EQ(hardware_acceleration_policy(devices.path()),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

TEST(HardwareAcceleration, ADisplayControllerAloneDrawsWithoutIt) {
  testing::TempDir devices;
  devices.write("card0", "");
  EXPECT_EQ(hardware_acceleration_policy(devices.path()),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST(HardwareAcceleration, NoDeviceFolderDrawsWithoutIt) {
  testing::TempDir devices;
  // "dri" is never created inside the temporary folder, so the directory iterator fails and the
  // answer must be never.
  EXPECT_EQ(hardware_acceleration_policy(devices.path() / "dri"),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace
}  // namespace veyla::shell::gtk
