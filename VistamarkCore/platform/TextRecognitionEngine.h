#pragma once
// On-device text recognition. Languages are named by BCP-47 style codes ("en-US", "zh-Hans",
// "zh-Hant", "ja-JP", "ko-KR"); each backend maps them to its own models.
// Failures throw PlatformError with the engine's own text.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vm {

struct RecognizedLine {
  QString text;        // best reading of the line, without a trailing line feed
  QRectF boundingBox;  // normalized 0..1, origin at the image's bottom-left corner, y up
  float confidence = 0;  // 0..1
};

class TextRecognitionEngine {
 public:
  virtual ~TextRecognitionEngine() = default;
  // The language codes whose models are available, in the engine's own order.
  virtual QStringList supportedLanguages() = 0;
  // Lines in reading order. `image` is never null or empty; `languages` is never empty.
  virtual std::vector<RecognizedLine> recognize(const QImage& image,
                                                const QStringList& languages) = 0;

  static std::shared_ptr<TextRecognitionEngine> shared();
  static void setShared(std::shared_ptr<TextRecognitionEngine> engine);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<TextRecognitionEngine>()> factory);
};

}  // namespace vm
