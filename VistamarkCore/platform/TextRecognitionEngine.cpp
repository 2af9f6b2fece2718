// Default text recognition engine: Tesseract, created on first use.
#include "platform/TextRecognitionEngine.h"

#include "platform/SharedSlot.h"
#include "platform/x11/TesseractTextRecognitionEngine.h"

namespace vm {
namespace {
SharedSlot<TextRecognitionEngine>& slot() {
  static SharedSlot<TextRecognitionEngine> instance(
      [] { return std::make_shared<TesseractTextRecognitionEngine>(); });
  return instance;
}
}  // namespace

std::shared_ptr<TextRecognitionEngine> TextRecognitionEngine::shared() { return slot().get(); }
void TextRecognitionEngine::setShared(std::shared_ptr<TextRecognitionEngine> engine) {
  slot().set(std::move(engine));
}

}  // namespace vm
