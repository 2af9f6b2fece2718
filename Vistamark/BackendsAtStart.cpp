// Linked into programs without a main of ours (the benchmarks): installs the default backends
// before main runs.
#include "DefaultBackends.h"

namespace {
const bool installed = [] {
  vm::installDefaultBackends();
  return true;
}();
}  // namespace
