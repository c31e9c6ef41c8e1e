/*
 * Checks that PathLocks exclude each other both within one process and across processes, that a
 * killed holder's lock is released, and the error text for a missing path.
 */
#include "platform/path_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace veyla::platform {
namespace {

TEST(PathLock, TwoLocksOnOnePathExcludeEachOtherInOneProcess) {
  testing::TempDir folder;
  {
    auto first = PathLock::try_take(folder.path());
    ASSERT_TRUE(first && *first);

    auto second = PathLock::try_take(folder.path());
    ASSERT_TRUE(second);
    // Each try_take opens its own descriptor, so even within one process the second flock is
    // refused.
    EXPECT_FALSE(*second);
  }
  auto after = PathLock::try_take(folder.path());
  ASSERT_TRUE(after);
  EXPECT_TRUE(*after);
}

// The lock of a process that is killed goes with it, and a waiter then gets it.
TEST(PathLock, AKilledHolderLetsTheWaiterIn) {
  testing::TempDir folder;
  int ready[2];
  // The pipe holds the parent back until the child has the lock, so the parent's try_take cannot
  // win the race.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto held = PathLock::try_take(folder.path());
    if (!held || !*held) _exit(1);
    (void)!write(ready[1], "x", 1);
    // The child waits here until it is killed, so it never lets the lock go on its own.
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  close(ready[0]);

  auto while_held = PathLock::try_take(folder.path());
  ASSERT_TRUE(while_held);
  EXPECT_FALSE(*while_held);

  kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  // wait_for blocks until the lock is free, so it returns only once the dead child's lock has been
  // released.
  EXPECT_TRUE(PathLock::wait_for(folder.path()));
}

TEST(PathLock, AMissingPathIsAnError) {
  testing::TempDir folder;
  const auto missing = folder.path() / "gone";

  auto taken = PathLock::try_take(missing);

  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "cannot lock " + missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace veyla::platform
