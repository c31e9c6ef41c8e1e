/*
 * Captures log lines through a sink installed in SetUp and cleared in TearDown. Checks the area
 * prefix, that line breaks become spaces, and that with no sink each line reaches standard error
 * whole, even from several threads.
 */
#include "common/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veyla {
namespace {

using ::testing::ElementsAre;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::set_sink([this](std::string_view line) {
      // Writes from the sink and reads in lines() share this mutex.
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override { log::set_sink({}); }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(LogTest, PrefixesTheAreaOrWritesTheBareMessage) {
  log::line("kestrow", "engine started");
  log::line("", "Couldn't open the page");
  EXPECT_THAT(lines(), ElementsAre("[kestrow] engine started", "Couldn't open the page"));
}

TEST_F(LogTest, KeepsAMessageWithLineBreaksOnOneLine) {
  log::line("update", "first\r\nsecond\nthird");
  // "\r\n" becomes two spaces, because each break character is replaced on its own.
  EXPECT_THAT(lines(), ElementsAre("[update] first  second third"));
}

TEST_F(LogTest, LinesFromManyThreadsReachStandardErrorWhole) {
  log::set_sink({});
  const std::string message(200, 'x');
  ::testing::internal::CaptureStderr();
  {
    // The jthreads join when this block ends, before the stderr capture is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&message] {
        for (int i = 0; i < 100; ++i) log::line("power", message);
      });
    }
  }
  const std::string captured = ::testing::internal::GetCapturedStderr();

  std::string expected;
  // 4 threads × 100 lines = 400 whole lines; a torn write would break the exact match.
  for (int i = 0; i < 400; ++i) expected += "[power] " + message + "\n";
  EXPECT_EQ(captured, expected);
}

TEST_F(LogTest, AnEmptySinkRestoresStandardError) {
  log::set_sink({});
  ::testing::internal::CaptureStderr();
  log::line("notify", "pulled 3 items");
  log::line("", "bare");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[notify] pulled 3 items\nbare\n");
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace veyla
