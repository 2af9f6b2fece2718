#pragma once
// Runs posted work one item at a time, in posting order, on a thread of its own.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vm {

class SerialQueue {
 public:
  // `name` is the thread's name as debuggers and `top -H` show it (at most 15 characters).
  explicit SerialQueue(std::string name = "serial-queue");
  // Runs what is still queued, then ends the thread.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> work);
  // Posts once fewer than `limit` items are waiting or running: a producer faster than the
  // queue waits instead of piling up work (and the memory it holds).
  void postWhenRoom(std::function<void()> work, size_t limit);
  // Whether fewer than `limit` items are waiting or running: a post now would not wait.
  bool hasRoom(size_t limit);
  // Returns once everything posted before the call has run.
  void drain();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace vm
