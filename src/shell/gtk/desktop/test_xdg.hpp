#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace veyla::shell::gtk::testing {

// Gives the test process a HOME and XDG folders of its own under a temporary folder, set before
// GLib first reads them (it keeps what it read), and empties them before every test.
class XdgSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static std::filesystem::path data_home();
  static std::filesystem::path config_home();
};

}  // namespace veyla::shell::gtk::testing
