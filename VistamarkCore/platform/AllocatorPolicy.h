#pragma once
// The C allocator's settings belong to the whole process: they have one owner, this. The
// executable chooses them once at its start; code that frees a great deal at one moment (a
// recording's encoder as it closes) asks for that memory to go back to the system for the span
// of the frees, and the chosen settings are back in force at its end. Nothing else calls
// mallopt.
//
// The chosen settings keep a capture's buffers (several MiB, made and freed on every call, often
// by threads that come and go) in the heap: glibc by default maps such buffers afresh or hands
// their pages back after each free, so every call faults its megabytes in again.

namespace vm {

class AllocatorPolicy {
 public:
  // At the executable's start, before any thread exists.
  static void keepLargeBuffersInHeap();

  // While one exists (on any thread, nested or not), what is freed at the top of a heap goes back
  // to the system at once; the settings in force before are restored when the last one goes.
  // The encoder's threads allocate from arenas of their own, whose free top malloc_trim never
  // shortens: only a free does, once the top passes the trim threshold.
  class ReturnFreedMemory {
   public:
    ReturnFreedMemory();
    ~ReturnFreedMemory();
    ReturnFreedMemory(const ReturnFreedMemory&) = delete;
    ReturnFreedMemory& operator=(const ReturnFreedMemory&) = delete;
  };

  // Hands the free pages of every heap back to the system now (the settings stay as they are).
  static void releaseFreePages();
};

}  // namespace vm
