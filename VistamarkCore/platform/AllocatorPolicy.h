#pragma once
// The C allocator's settings belong to the whole process: they have one owner, this. The
// executable chooses them once at its start; a recording, which makes and frees hundreds of
// megabytes on threads of its own, asks for its memory to go back to the system while it runs,
// and the chosen settings are back in force once it has ended. Nothing else calls mallopt.
//
// The chosen settings keep a capture's buffers (several MiB, made and freed on every call, often
// by threads that come and go) in the heap: glibc by default maps such buffers afresh or hands
// their pages back after each free, so every call faults its megabytes in again.

namespace vm {

class AllocatorPolicy {
 public:
  // The largest buffer the chosen settings keep in the heap (glibc's upper limit for that
  // setting); larger ones are mapped afresh each time.
  static constexpr int kLargestHeapBuffer = 32 * 1024 * 1024;

  // At the executable's start, before any thread exists.
  static void keepLargeBuffersInHeap();

  // While one exists (on any thread, nested or not), buffers of 4 MiB and more are mapped from
  // the system and unmapped when freed, and what is freed at the top of a heap goes back at once;
  // the chosen settings are restored when the last one goes. A recording's threads (the capture,
  // the keyframes, the encoder and x264's) allocate from heaps of their own, whose free top
  // malloc_trim never shortens: only a free does, once the top passes the trim threshold. Where
  // the executable chose no settings (tests, benchmarks that record in their own process) it
  // changes nothing.
  class ReturnFreedMemory {
   public:
    ReturnFreedMemory();
    ~ReturnFreedMemory();
    ReturnFreedMemory(const ReturnFreedMemory&) = delete;
    ReturnFreedMemory& operator=(const ReturnFreedMemory&) = delete;
  };

  // Hands the free pages of every heap back to the system now (the settings stay as they are).
  // The free top of a thread's heap is not among them: only a free shortens it, so memory made on
  // other threads is freed under a ReturnFreedMemory to go back (the recorder's stop, the text
  // recognition's idle release of its engines).
  static void releaseFreePages();
};

}  // namespace vm
