#pragma once
// Threads that stay for the life of the process, for work someone waits on: a job is split into
// pieces, which the waiting caller and the workers take one by one, so a worker that wakes late
// (an idle core, a busy machine) delays nothing, and no thread is started per call. After a job a
// worker stays awake a moment, for the next step of the same task.
//
// Several callers may run jobs at once; a piece may run a job of its own (its thread then takes
// part in that one). Tasks posted to run later go in order to the first free worker.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vm {

class WorkerPool {
 public:
  enum class Priority { normal, background };

  // `workers` threads beside the callers; background workers run at a lower priority, so that
  // their work yields the cores to what someone waits for.
  explicit WorkerPool(int workers, Priority priority = Priority::normal);
  // Finishes the tasks posted so far, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Threads a job can use at once: the workers and the caller.
  int concurrency() const { return int(threads_.size()) + 1; }

  // Runs piece(0) .. piece(count - 1), each once, on the calling thread and the workers; returns
  // when all have run. The first exception a piece throws is thrown here after the others ran.
  void run(int count, const std::function<void(int)>& piece);

  // While one lives, run() on this thread does every piece itself. For a thread that repeats
  // the same work many times a second on a schedule (the screen recorder): waking the workers,
  // and their wait for more, would cost more CPU than the time they save.
  class SerialOnThisThread {
   public:
    SerialOnThisThread();
    ~SerialOnThisThread();
    SerialOnThisThread(const SerialOnThisThread&) = delete;
    SerialOnThisThread& operator=(const SerialOnThisThread&) = delete;

   private:
    bool before_;
  };

  // Runs `task` on a worker later; the future is ready once it has run (and holds its exception).
  std::shared_future<void> post(std::function<void()> task);

  // One worker per core the process may run on but the caller's, for the captures of the process
  // (and the lines of its text recognition); it lasts as long as the process.
  static WorkerPool& shared();

 private:
  struct Job;
  void work(Priority priority);
  // The oldest job with pieces nobody has taken yet, or null; locks `mutex_` itself.
  std::shared_ptr<Job> jobWithPieces();
  static void runPieces(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;  // jobs with pieces nobody has taken yet
  std::deque<std::packaged_task<void()>> tasks_;
  std::atomic<uint64_t> submitted_{0};     // counts jobs and tasks given, for workers awake
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vm
