#pragma once
// Hands work from any thread to the main thread through Qt's event queue. The queue is guarded
// by a lock of Qt's own; when the tests run under ThreadSanitizer Qt is not instrumented, so the
// hand-over is declared to the sanitizer here as the one lock it is: what the posting thread did
// before posting happens before the work runs. Otherwise this is a plain queued call.
#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

// GCC tells a ThreadSanitizer build by __SANITIZE_THREAD__, clang by __has_feature.
#if defined(__SANITIZE_THREAD__)
#define GLIMMERPAD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GLIMMERPAD_THREAD_SANITIZER 1
#endif
#endif

#if defined(GLIMMERPAD_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
// In the sanitizer's run-time library, though not in every compiler's copy of its header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace vm {

namespace detail {

inline char mainThreadQueue;  // stands for Qt's lock of the main thread's event queue

// Queues `call` to the main thread with `type`. Under the sanitizer, what the posting thread did
// before happens before the call runs, and a blocking caller goes on after what the call did.
template <typename Call>
void queueOnMainThread(Call&& call, Qt::ConnectionType type) {
#if defined(GLIMMERPAD_THREAD_SANITIZER)
  __tsan_release(&mainThreadQueue);
  // The closure is copied into Qt's event here and read back on the main thread: Qt's queue
  // orders the two.
  __tsan_ignore_thread_begin();
#endif
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Call>(call), type);
#if defined(GLIMMERPAD_THREAD_SANITIZER)
  __tsan_ignore_thread_end();
  if (type == Qt::BlockingQueuedConnection) __tsan_acquire(&mainThreadQueue);
#endif
}

// Runs handed-over `work` on the main thread, between the two halves of the declared lock.
template <typename Work>
void runHandedOver(Work& work) {
#if defined(GLIMMERPAD_THREAD_SANITIZER)
  __tsan_acquire(&mainThreadQueue);
#endif
  work();
#if defined(GLIMMERPAD_THREAD_SANITIZER)
  __tsan_release(&mainThreadQueue);
#endif
}

}  // namespace detail

template <typename Work>
void postToMainThread(Work work) {
  detail::queueOnMainThread([work = std::move(work)]() mutable { detail::runHandedOver(work); },
                            Qt::QueuedConnection);
}

// Runs `work` on the main thread and waits for it (the caller is not the main thread, which
// must be running its event loop).
template <typename Work>
void runOnMainThreadAndWait(Work&& work) {
  detail::queueOnMainThread([&work] { detail::runHandedOver(work); }, Qt::BlockingQueuedConnection);
}

}  // namespace vm
