// The shared workers: every piece of a job runs exactly once and the job ends only after all of
// them; jobs of several callers and jobs inside pieces finish; posted tasks run in order of
// arrival when one worker serves them, report their exceptions, and all run before the pool ends.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/WorkerPool.h"

namespace {

using vm::WorkerPool;

TEST(WorkerPool, RunsEveryPieceOnceBeforeReturning) {
  for (int workers : {0, 1, 3}) {
    WorkerPool pool(workers);
    EXPECT_EQ(pool.concurrency(), workers + 1);
    for (int count : {0, 1, 2, 7, 100}) {
      std::vector<std::atomic<int>> runs(size_t(std::max(count, 1)));
      pool.run(count, [&](int i) {
        // Uneven pieces: a late piece must still be waited for.
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        runs[size_t(i)].fetch_add(1);
      });
      for (int i = 0; i < count; ++i) EXPECT_EQ(runs[size_t(i)].load(), 1) << workers << " workers, piece " << i << " of " << count;
    }
  }
}

// A thread that asked to run its jobs alone runs every piece itself, until the request ends;
// other threads are not affected.
TEST(WorkerPool, AThreadCanRunItsJobsAlone) {
  WorkerPool pool(3);
  auto threadsUsed = [&] {
    std::mutex mutex;
    std::vector<std::thread::id> ids;
    pool.run(12, [&](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // time for the workers to join in
      std::lock_guard lock(mutex);
      ids.push_back(std::this_thread::get_id());
    });
    std::sort(ids.begin(), ids.end());
    return std::vector<std::thread::id>(ids.begin(), std::unique(ids.begin(), ids.end()));
  };
  {
    const WorkerPool::SerialOnThisThread serial;
    {
      const WorkerPool::SerialOnThisThread nested;
    }
    EXPECT_EQ(threadsUsed(), std::vector<std::thread::id>{std::this_thread::get_id()});
    std::thread other([&] {
      bool shared = false;
      for (int attempt = 0; attempt < 20 && !shared; ++attempt) shared = threadsUsed().size() > 1;
      EXPECT_TRUE(shared) << "another thread still shares its pieces";
    });
    other.join();
  }
  bool shared = false;
  for (int attempt = 0; attempt < 20 && !shared; ++attempt) shared = threadsUsed().size() > 1;
  EXPECT_TRUE(shared) << "after the request, the workers help again";
}

TEST(WorkerPool, SeveralCallersAndNestedJobsFinish) {
  WorkerPool pool(3);
  std::atomic<int> total{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        // Each piece runs a job of its own on the same pool.
        pool.run(4, [&](int) { pool.run(5, [&](int) { total.fetch_add(1); }); });
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(total.load(), 4 * 20 * 4 * 5);
}

TEST(WorkerPool, AFailedPieceIsReportedAfterTheOthersRan) {
  WorkerPool pool(2);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.run(10,
                        [&](int i) {
                          ran.fetch_add(1);
                          if (i == 4) throw std::runtime_error("piece 4");
                        }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 10);
  // The pool still serves.
  std::atomic<int> after{0};
  pool.run(3, [&](int) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 3);
}

TEST(WorkerPool, PostedTasksRunInOrderReportFailuresAndFinishBeforeTheEnd) {
  std::vector<int> order;
  std::atomic<int> late{0};
  std::shared_future<void> failed;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 5; ++i) pool.post([&order, i] { order.push_back(i); });
    failed = pool.post([] { throw std::runtime_error("task"); });
    pool.post([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      late.fetch_add(1);
    });
  }  // the pool ends here, after the tasks already posted
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_THROW(failed.get(), std::runtime_error);
  EXPECT_EQ(late.load(), 1);
}

TEST(WorkerPool, BackgroundWorkersRunAtALowerPriority) {
  const int own = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  WorkerPool pool(1, WorkerPool::Priority::background);
  int seen = own;
  pool.post([&] { seen = ::getpriority(PRIO_PROCESS, id_t(::gettid())); }).wait();
  EXPECT_GE(seen, std::max(own, 10));
  EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::gettid())), own);
}

}  // namespace
