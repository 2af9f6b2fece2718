#pragma once
// What the process settles before anything else runs, and the termination signals.
//
// Descriptors 0-2 that the starter left closed are opened on /dev/null, so that no descriptor
// opened later (Qt's event descriptor, a socket) is taken for standard input or output.
// SIGTERM, SIGINT and SIGHUP are blocked before any thread starts, so that none of them can end
// the process before its quit path is ready; TerminationPipe then turns them into bytes that the
// quit path reads.
namespace vm {

// Both steps below, in order. Call first thing in main().
void prepareProcess();
void openClosedStandardDescriptors();
void blockTerminationSignals();

// SIGTERM, SIGINT and SIGHUP as bytes in a pipe, one per signal received.
class TerminationPipe {
 public:
  // Installs the handlers and unblocks the three signals in the calling thread (signals that
  // arrived while they were blocked are delivered then). Returns the pipe's read end
  // (non-blocking, close-on-exec), or -1 when no pipe could be made. Idempotent.
  static int install();
  // Restores the handlers and the calling thread's signal mask from before install().
  static void uninstall();
};

}  // namespace vm
