// Window titles typed COMPOUND_TEXT, as any X client may write them.
#include <QByteArray>

#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/x11/CompoundText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  const QString text = vm::decodeCompoundText(bytes);
  // No control character (an escape sequence's ESC above all) reaches the title.
  for (QChar ch : text) {
    if (ch.category() == QChar::Other_Control) std::abort();
  }
  return 0;
}
