#pragma once
// Work that nobody waits for (a capture file written behind its reply) yields the processor to
// work that someone waits for.

namespace vm {

// Lowers the calling thread's scheduling priority (nice 10); threads it starts inherit it.
// Best effort: nothing changes where the system refuses.
void lowerCurrentThreadPriority();

}  // namespace vm
