// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/TextRecognitionEngine.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<TextRecognitionEngine>& textRecognitionEngineSlot() {
  static SharedSlot<TextRecognitionEngine> instance;
  return instance;
}
}  // namespace

std::shared_ptr<TextRecognitionEngine> TextRecognitionEngine::shared() { return textRecognitionEngineSlot().get(); }
void TextRecognitionEngine::setShared(std::shared_ptr<TextRecognitionEngine> engine) {
  textRecognitionEngineSlot().set(std::move(engine));
}

void TextRecognitionEngine::setFactory(std::function<std::shared_ptr<TextRecognitionEngine>()> factory) {
  textRecognitionEngineSlot().setFactory(std::move(factory));
}

}  // namespace vm
