#pragma once
#include <QString>

#include <optional>

#include "platform/tesseract/ScreenTextPreparation.h"
#include "platform/TextRecognitionEngine.h"

namespace vm {

// Tesseract 5 in-process, LSTM engine. Each thread keeps one initialised engine: loading the
// models costs a few hundred milliseconds, a small crop then takes tens of milliseconds.
// A language counts as supported when its trained data is installed. Images are prepared as
// screen text needs (ScreenTextPreparation) and each prepared block is read on its own.
class TesseractTextRecognitionEngine : public TextRecognitionEngine {
 public:
  TesseractTextRecognitionEngine() = default;
  explicit TesseractTextRecognitionEngine(ScreenTextPreparation preparation)
      : preparation_(preparation) {}
  QStringList supportedLanguages() override;
  std::vector<RecognizedLine> recognize(const QImage& image, const QStringList& languages) override;

  // Tesseract's model name for a language code ("ja-JP" -> "jpn"); nothing for other codes.
  static std::optional<QString> modelName(const QString& languageCode);

 private:
  ScreenTextPreparation preparation_;
};

}  // namespace vm
