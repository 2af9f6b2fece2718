// The colour text of session records and agent arguments ("#RRGGBB", leniently read).
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/Color.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vm::Color colour = vm::Color::fromHex(glimmerpad_fuzz::textOf(data, size));
  const QString text = colour.toHexString();
  if (vm::Color::fromHex(text).toHexString() != text) std::abort();
  return 0;
}
