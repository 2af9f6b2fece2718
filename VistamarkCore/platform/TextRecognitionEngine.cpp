// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/TextRecognitionEngine.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<TextRecognitionEngine>& slot() {
  static SharedSlot<TextRecognitionEngine> instance;
  return instance;
}
}  // namespace

std::shared_ptr<TextRecognitionEngine> TextRecognitionEngine::shared() { return slot().get(); }
void TextRecognitionEngine::setShared(std::shared_ptr<TextRecognitionEngine> engine) {
  slot().set(std::move(engine));
}

void TextRecognitionEngine::setFactory(std::function<std::shared_ptr<TextRecognitionEngine>()> factory) {
  slot().setFactory(std::move(factory));
}

}  // namespace vm
