#include "platform/WorkerPool.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <sched.h>

#include "platform/BackgroundPriority.h"

namespace vm {
namespace {

// How long a worker of the normal pool stays awake after its last piece: the steps of one
// capture (copy, encode, base64) follow each other within this, and waking a sleeping core costs
// more than the wait.
constexpr auto kAwakeAfterWork = std::chrono::microseconds(200);

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

thread_local bool serialOnThisThread = false;

// The cores this process may run on: a process held to some cores (taskset, a container's cpuset)
// gains nothing from more workers, each of which may keep per-thread state (a recognition engine).
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

WorkerPool::SerialOnThisThread::SerialOnThisThread() : before_(serialOnThisThread) { serialOnThisThread = true; }

WorkerPool::SerialOnThisThread::~SerialOnThisThread() { serialOnThisThread = before_; }

struct WorkerPool::Job {
  Job(int count, const std::function<void(int)>& piece) : count(count), piece(piece) {}
  const int count;
  const std::function<void(int)>& piece;  // lives until run() returns, after every piece ran
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;
};

WorkerPool::WorkerPool(int workers, Priority priority) {
  for (int i = 0; i < workers; ++i) {
    threads_.emplace_back([this, priority] {
      nameThisThread(priority == Priority::background ? "workers-bg" : "workers");
      work(priority);
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // Without workers (none were asked for) the tasks still run, here.
  for (auto& task : tasks_) task();
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: work may still be asked of it while the process's other statics go away.
  static WorkerPool* const pool = new WorkerPool(usableCores() - 1);
  return *pool;
}

void WorkerPool::runPieces(Job& job) {
  for (;;) {
    const int index = job.next.fetch_add(1);
    if (index >= job.count) return;
    try {
      job.piece(index);
    } catch (...) {
      std::lock_guard lock(job.mutex);
      if (!job.error) job.error = std::current_exception();
    }
    if (job.done.fetch_add(1) + 1 == job.count) {
      std::lock_guard lock(job.mutex);
      job.finished.notify_all();
    }
  }
}

void WorkerPool::run(int count, const std::function<void(int)>& piece) {
  if (count <= 0) return;
  auto job = std::make_shared<Job>(count, piece);
  if (count > 1 && !threads_.empty() && !serialOnThisThread) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(job);
    }
    submitted_.fetch_add(1);
    wake_.notify_all();
  }
  runPieces(*job);
  {
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load() == job->count; });
  }
  if (job->error) std::rethrow_exception(job->error);
}

std::shared_future<void> WorkerPool::post(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  std::shared_future<void> result = packaged.get_future().share();
  if (threads_.empty()) {
    packaged();
    return result;
  }
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(packaged));
  }
  submitted_.fetch_add(1);
  wake_.notify_one();
  return result;
}

std::shared_ptr<WorkerPool::Job> WorkerPool::jobWithPieces() {
  std::lock_guard lock(mutex_);
  while (!jobs_.empty()) {
    if (jobs_.front()->next.load() < jobs_.front()->count) return jobs_.front();
    jobs_.pop_front();  // every piece is taken: its caller waits for the last ones alone
  }
  return nullptr;
}

void WorkerPool::work(Priority priority) {
  if (priority == Priority::background) lowerCurrentThreadPriority();
  for (;;) {
    if (std::shared_ptr<Job> job = jobWithPieces()) {
      runPieces(*job);
      continue;
    }
    std::packaged_task<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      } else if (stopping_) {
        return;
      }
    }
    if (task.valid()) {
      task();
      continue;
    }
    if (priority == Priority::normal) {
      const uint64_t seen = submitted_.load();
      const auto until = std::chrono::steady_clock::now() + kAwakeAfterWork;
      while (submitted_.load() == seen && std::chrono::steady_clock::now() < until) pause();
      if (submitted_.load() != seen) continue;
    }
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] {
      if (stopping_ || !tasks_.empty()) return true;
      return std::any_of(jobs_.begin(), jobs_.end(),
                         [](const std::shared_ptr<Job>& job) { return job->next.load() < job->count; });
    });
  }
}

}  // namespace vm
