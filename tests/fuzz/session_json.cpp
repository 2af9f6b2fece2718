// The "session.json" decoder of present sessions; what it accepts must encode again.
#include "FuzzSupport.h"
#include "present/PresentSessionBundle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString error;
  auto bundle = vm::PresentSessionBundle::decode(
      QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
  if (bundle) (void)bundle->encode();
  return 0;
}
