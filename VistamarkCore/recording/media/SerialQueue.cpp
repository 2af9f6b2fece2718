/*
 * Posting, finishing an item and shutting down all signal one condition variable, and each waiter
 * rechecks its own condition under the one mutex. An item counts as present until it has returned,
 * not merely until it leaves the deque.
 */
#include "recording/media/SerialQueue.h"

#include "platform/ThreadName.h"

#include <algorithm>

namespace vm {

SerialQueue::SerialQueue(std::string name)
    : thread_([this, name = std::move(name)] {
        nameThisThread(name);
        run();
      }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void SerialQueue::postWhenRoom(std::function<void()> work, size_t limit) {
  {
    std::unique_lock lock(mutex_);
    // A limit of 0 is treated as 1, or this wait could never end. With limit 2, one item running
    // and one queued hold the caller here.
    changed_.wait(lock, [&] { return work_.size() + (busy_ ? 1 : 0) < std::max<size_t>(limit, 1); });
    work_.push_back(std::move(work));
  }
  changed_.notify_all();
}

bool SerialQueue::hasRoom(size_t limit) {
  std::lock_guard lock(mutex_);
  return work_.size() + (busy_ ? 1 : 0) < std::max<size_t>(limit, 1);
}

void SerialQueue::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return work_.empty() && !busy_; });
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !work_.empty(); });
    if (work_.empty()) return;  // ending, nothing left
    auto work = std::move(work_.front());
    work_.pop_front();
    busy_ = true;
    // Unlocked while the item runs, so others can post meanwhile; busy_ keeps drain() waiting
    // although the deque may be empty.
    lock.unlock();
    work();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vm
