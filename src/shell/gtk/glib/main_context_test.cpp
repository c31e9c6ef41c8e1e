/*
 * Tests queue_on on a private GMainContext. A job must not run on the queuing thread, must run
 * once on the thread that iterates the context, and must be destroyed after that one run. A
 * delayed job must wait at least its delay, and freeing the context first must destroy the job
 * unrun. A shared_ptr token's use count shows when the queued copy of the callable is gone.
 */
#include "shell/gtk/glib/main_context.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace veyla::shell::gtk {
namespace {

TEST(QueueOn, TheJobRunsWhenTheContextIteratesAndIsThenDestroyed) {
  g_autoptr(GMainContext) context = g_main_context_new();
  auto token = std::make_shared<int>(0);
  int runs = 0;
  std::thread::id ran_on;

  queue_on(context, [token, &runs, &ran_on] {
    ++runs;
    ran_on = std::this_thread::get_id();
  });
  EXPECT_EQ(runs, 0);  // not on the calling thread, though it could have iterated the context
  // 2: the test's token plus the copy captured by the job that the source holds.
  EXPECT_EQ(token.use_count(), 2);

  std::thread loop([context] {
    g_main_context_push_thread_default(context);
    // A non-blocking iteration returns FALSE once nothing is ready, so the loop ends after the
    // idle job has run.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  });
  const auto loop_id = loop.get_id();
  loop.join();

  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, loop_id);
  // The job returned G_SOURCE_REMOVE, so its source was removed and destroyed the callable with
  // its token.
  EXPECT_EQ(token.use_count(), 1);
}

TEST(QueueOn, ADelayedJobRunsOnlyOnceItsDelayHasPassed) {
  g_autoptr(GMainContext) context = g_main_context_new();
  bool ran = false;
  const auto queued = std::chrono::steady_clock::now();
  queue_on(
      context, [&ran] { ran = true; }, std::chrono::milliseconds(200));

  while (!ran) g_main_context_iteration(context, TRUE);
  EXPECT_GE(std::chrono::steady_clock::now() - queued, std::chrono::milliseconds(200));
}

TEST(QueueOn, AContextFreedFirstDestroysTheJobUnrun) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    g_autoptr(GMainContext) context = g_main_context_new();
    // Leaving the scope unrefs the context, which destroys the attached source and, with it, the
    // job.
    queue_on(context, [token, &ran] { ran = true; });
  }

  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace veyla::shell::gtk
