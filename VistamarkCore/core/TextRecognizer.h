#pragma once
// Reads the text in an image on this machine. Synchronous: a large image blocks the calling
// thread for a noticeable time, so callers run it off the main thread. Never throws.
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

#include "core/RecognizedText.h"

namespace vm {

class TextRecognitionEngine;

class TextRecognizer {
 public:
  // Readings below this confidence are dropped; exactly 0.4 passes.
  static constexpr float minConfidence = 0.4f;

  // The lines in the recognizer's order; empty when the image has no pixels or recognition fails.
  static std::vector<RecognizedText> recognize(const QImage& image);
  // The lines' text joined with "\n"; empty text when nothing is recognized.
  static QString recognizeJoined(const QImage& image);

 private:
  // The preferred languages the engine supports, in preferred order; "en-US" alone when none
  // is supported or the engine cannot say.
  static QStringList preferredLanguages(TextRecognitionEngine& engine);
};

}  // namespace vm
