// The readers of session manifests: the name line, the application, the type lines; and the
// name writer over whatever text it finds.
#include "FuzzSupport.h"
#include "history/HistoryItem.h"
#include "core/SessionNaming.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = glimmerpad_fuzz::textOf(data, size);
  (void)vm::SessionNaming::parseName(text);
  const QString renamed = vm::SessionNaming::setName(text, QStringLiteral("Renamed\nsession"));
  if (vm::SessionNaming::parseName(renamed) != QStringLiteral("Renamed session")) std::abort();
  (void)vm::HistoryItem::parseField(text, QStringLiteral("App"));
  (void)vm::HistoryItem::parseField(text, QStringLiteral("Strokes"));
  (void)vm::HistoryItem::parseAppFromAnnotations(text);
  (void)vm::HistoryItem::hasTypeLine(text, QStringLiteral("recording"));
  (void)vm::HistoryItem::hasTypeLine(text, QStringLiteral("present"));
  return 0;
}
