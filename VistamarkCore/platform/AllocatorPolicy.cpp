#include "platform/AllocatorPolicy.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vm {
namespace {

// glibc's own defaults, in force until the executable chooses otherwise (tests, benchmarks).
constexpr int kDefaultTrimThreshold = 128 * 1024;

struct Settings {
  std::mutex mutex;
  int trimThreshold = kDefaultTrimThreshold;
  int returning = 0;  // ReturnFreedMemory objects alive
};

Settings& settings() {
  static Settings instance;
  return instance;
}

void setTrimThreshold(int bytes) {
#ifdef __GLIBC__
  ::mallopt(M_TRIM_THRESHOLD, bytes);
#else
  (void)bytes;
#endif
}

}  // namespace

void AllocatorPolicy::keepLargeBuffersInHeap() {
  constexpr int kLargestHeapBuffer = 32 * 1024 * 1024;  // glibc's upper limit for this setting
  constexpr int kFreeTopKept = 64 * 1024 * 1024;
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBuffer);
#endif
  s.trimThreshold = kFreeTopKept;
  if (s.returning == 0) setTrimThreshold(s.trimThreshold);
}

AllocatorPolicy::ReturnFreedMemory::ReturnFreedMemory() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  if (s.returning++ == 0) setTrimThreshold(kDefaultTrimThreshold);
}

AllocatorPolicy::ReturnFreedMemory::~ReturnFreedMemory() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  if (--s.returning == 0) setTrimThreshold(s.trimThreshold);
}

void AllocatorPolicy::releaseFreePages() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace vm
