#pragma once
// Work that nobody waits for (a capture file written behind its reply) yields the processor to
// work that someone waits for.

namespace vm {

// Lowers the calling thread's scheduling priority to nice 10 (a thread already lower stays);
// threads it starts inherit it.
// Best effort: nothing changes where the system refuses.
void lowerCurrentThreadPriority();

}  // namespace vm
