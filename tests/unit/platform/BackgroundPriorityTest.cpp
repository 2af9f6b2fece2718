// Lowering the priority of background work touches only the thread that asks, and the threads it
// starts: the rest of the process (the replies someone waits for) keeps its priority.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/BackgroundPriority.h"

namespace {

int priorityOfThisThread() { return ::getpriority(PRIO_PROCESS, id_t(::gettid())); }

TEST(BackgroundPriority, LowersOnlyTheCallingThreadAndWhatItStarts) {
  const int before = priorityOfThisThread();
  int lowered = 0, started = 0;
  std::thread([&] {
    vm::lowerCurrentThreadPriority();
    lowered = priorityOfThisThread();
    std::thread([&] { started = priorityOfThisThread(); }).join();
  }).join();
  EXPECT_GE(lowered, std::max(before, 10));
  EXPECT_EQ(started, lowered);
  EXPECT_EQ(priorityOfThisThread(), before);
}

}  // namespace
