#pragma once
// Work with deadlines (a recording's capture, thirty times a second) asks the scheduler for short
// time slices: a thread that asks for little at a time is run soon after it wakes, ahead of
// threads that keep the processor busy, without a higher priority (which an ordinary user may
// not take).

namespace vm {

// Asks for time slices of half a millisecond for the calling thread. Best effort: kernels before
// 6.12 ignore the request, and nothing changes where the system refuses it.
void askForShortTimeSlices();

}  // namespace vm
