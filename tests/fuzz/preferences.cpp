// The preferences reader, and the writer over what it accepts (the file is rewritten whole).
#include "FuzzSupport.h"
#include "core/Preferences.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (int64_t(size) > vm::Preferences::kMaxFileBytes) return 0;  // never read
  auto values = vm::Preferences::parse(glimmerpad_fuzz::bytesOf(data, size));
  if (values) (void)values->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
