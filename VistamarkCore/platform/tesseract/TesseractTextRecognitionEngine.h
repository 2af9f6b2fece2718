#pragma once
#include <QString>

#include <optional>

#include "screentext/ScreenTextPreparation.h"
#include "platform/TextRecognitionEngine.h"

namespace vm {

class WorkerPool;

// Tesseract 5 in-process, LSTM engine. Initialised engines are kept between recognitions and let
// go after a while without one (TesseractEngines): loading the models costs a few hundred
// milliseconds, a small crop then takes tens of milliseconds.
// A language counts as supported when its trained data is installed. Images are prepared as
// screen text needs (ScreenTextPreparation) and each prepared block is read on its own: the
// blocks of one image are read side by side by the calling thread and the workers, each with an
// engine of its own while it reads, and come back in reading order whatever thread read them.
class TesseractTextRecognitionEngine : public TextRecognitionEngine {
 public:
  TesseractTextRecognitionEngine() = default;
  // `workers`: the threads that read the blocks of an image beside the caller (the process's
  // shared workers when null); it must outlive the engine.
  explicit TesseractTextRecognitionEngine(ScreenTextPreparation preparation, WorkerPool* workers = nullptr)
      : preparation_(preparation), workers_(workers) {}
  QStringList supportedLanguages() override;
  std::vector<RecognizedLine> recognize(const QImage& image, const QStringList& languages) override;

  // Tesseract's model name for a language code ("ja-JP" -> "jpn"); nothing for other codes.
  static std::optional<QString> modelName(const QString& languageCode);

 private:
  ScreenTextPreparation preparation_;
  WorkerPool* workers_ = nullptr;
};

}  // namespace vm
