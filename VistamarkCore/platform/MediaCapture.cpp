/*
 * Reads the steady clock, so changing the system date does not shift timestamps.
 */
#include "platform/MediaCapture.h"

#include <chrono>

namespace vm {

int64_t hostTimeMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vm
