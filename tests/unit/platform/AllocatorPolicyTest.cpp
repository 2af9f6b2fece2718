// The allocator's settings are the whole process's: what the executable chose holds everywhere
// but while a recording asks for its memory to go back, and holds again once the last such ask
// has ended, whichever thread made it. Run in a child process of its own: the settings would
// stay with every later test of this program. The sanitizers bring allocators of their own,
// which take no such settings: there the case is skipped (a plain build runs it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/AllocatorPolicy.h"

using vm::AllocatorPolicy;

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

void* volatile block;  // kept where the compiler cannot drop the allocation

// Whether a block of `bytes`, written to, is mapped of its own rather than taken from a heap.
bool mappedOfItsOwn(size_t bytes) {
  const size_t before = mallinfo2().hblks;
  block = std::malloc(bytes);
  std::memset(block, 1, bytes);
  const bool mapped = mallinfo2().hblks > before;
  std::free(block);
  return mapped;
}

// Whether a block of `bytes` made and freed on this (the main) thread stays in the heap's free
// top rather than going back to the system.
bool keptAtTheTopOnceFreed(size_t bytes) {
  block = std::malloc(bytes);
  std::memset(block, 1, bytes);
  std::free(block);
  return mallinfo2().keepcost >= bytes;
}

// A frame of a 1080p recording.
constexpr size_t kFrameBytes = 8u * 1024 * 1024;

// Each check that fails is printed; the child's exit status is how many failed. The order of the
// checks matters: a frame is taken from the heap's free top whenever that top is large enough.
int checkInChild() {
  int failed = 0;
  const auto expect = [&](bool holds, const char* what) {
    if (!holds) {
      std::fprintf(stderr, "not so: %s\n", what);
      ++failed;
    }
  };
  AllocatorPolicy::keepLargeBuffersInHeap();
  expect(!mappedOfItsOwn(kFrameBytes), "the chosen settings take a frame from the heap");
  expect(keptAtTheTopOnceFreed(kFrameBytes), "the chosen settings keep a freed frame in the heap");
  {
    std::optional<AllocatorPolicy::ReturnFreedMemory> recording;
    recording.emplace();
    expect(!keptAtTheTopOnceFreed(kFrameBytes), "while memory goes back, a freed frame goes back");
    expect(mappedOfItsOwn(kFrameBytes), "while memory goes back, a frame is mapped of its own");
    // An encoder's close on a thread of its own, within the recording's ask.
    std::thread([] { const AllocatorPolicy::ReturnFreedMemory closing; }).join();
    expect(!keptAtTheTopOnceFreed(kFrameBytes), "an inner ask that ended leaves the outer one in force");
    expect(mappedOfItsOwn(kFrameBytes), "an inner ask that ended leaves frames mapped");
    recording.reset();
  }
  expect(!mappedOfItsOwn(kFrameBytes), "once the last ask has ended, a frame comes from the heap again");
  expect(keptAtTheTopOnceFreed(kFrameBytes), "once the last ask has ended, a freed frame stays in the heap");
  AllocatorPolicy::releaseFreePages();
  expect(!mappedOfItsOwn(kFrameBytes), "handing the free pages back leaves the settings as they are");
  expect(keptAtTheTopOnceFreed(kFrameBytes), "handing the free pages back keeps later frees in the heap");
  return failed;
}

#endif

}  // namespace

TEST(AllocatorPolicyDeathTest, TheChosenSettingsHoldAgainOnceTheLastAskForMemoryBackHasEnded) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(checkInChild()), testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "the sanitizer's allocator takes no settings";
#endif
}
