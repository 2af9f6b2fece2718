#include "platform/AllocatorPolicy.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vm {
namespace {

// While memory goes back: glibc's default trim threshold, and buffers the size of a frame
// (about 8 MB at 1080p) and larger mapped of their own.
constexpr int kReturningTrimThreshold = 128 * 1024;
constexpr int kReturningMmapThreshold = 4 * 1024 * 1024;

struct Settings {
  std::mutex mutex;
  bool chosen = false;  // the executable chose the settings below
  int mmapThreshold = 0;
  int trimThreshold = 0;
  int returning = 0;  // ReturnFreedMemory objects alive
};

Settings& settings() {
  static Settings instance;
  return instance;
}

void apply(int mmapThreshold, int trimThreshold) {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, mmapThreshold);
  ::mallopt(M_TRIM_THRESHOLD, trimThreshold);
#else
  (void)mmapThreshold;
  (void)trimThreshold;
#endif
}

}  // namespace

void AllocatorPolicy::keepLargeBuffersInHeap() {
  constexpr int kFreeTopKept = 64 * 1024 * 1024;
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  s.chosen = true;
  s.mmapThreshold = kLargestHeapBuffer;
  s.trimThreshold = kFreeTopKept;
  if (s.returning == 0) apply(s.mmapThreshold, s.trimThreshold);
}

AllocatorPolicy::ReturnFreedMemory::ReturnFreedMemory() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  if (s.returning++ == 0 && s.chosen) apply(kReturningMmapThreshold, kReturningTrimThreshold);
}

AllocatorPolicy::ReturnFreedMemory::~ReturnFreedMemory() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  if (--s.returning == 0 && s.chosen) apply(s.mmapThreshold, s.trimThreshold);
}

void AllocatorPolicy::releaseFreePages() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace vm
