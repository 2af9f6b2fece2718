/*
 * Turns an image into lines of text by handing it to the shared recognition engine with a language
 * list fitted to what that engine supports. Readings below the confidence limit are then filtered
 * out. Engine exceptions caught during recognition are logged and become an empty result, so a
 * failure looks the same to the caller as an image without text.
 */
#include "core/TextRecognizer.h"

#include "core/Log.h"
#include "platform/PlatformError.h"
#include "platform/TextRecognitionEngine.h"

namespace vm {
namespace {
const QStringList kPreferredLanguages = {QStringLiteral("en-US"), QStringLiteral("zh-Hans"),
                                         QStringLiteral("zh-Hant"), QStringLiteral("ja-JP"),
                                         QStringLiteral("ko-KR")};
const QStringList kFallbackLanguages = {QStringLiteral("en-US")};
}  // namespace

QStringList TextRecognizer::preferredLanguages(TextRecognitionEngine& engine) {
  QStringList supported;
  try {
    supported = engine.supportedLanguages();
  } catch (const std::exception&) {
    return kFallbackLanguages;
  }
  QStringList kept;
  for (const QString& code : kPreferredLanguages) {
    // Walking the preferred list, not the engine's, is what keeps the preferred order whatever
    // order the engine reports.
    if (supported.contains(code, Qt::CaseSensitive)) kept.append(code);
  }
  return kept.isEmpty() ? kFallbackLanguages : kept;
}

std::vector<RecognizedText> TextRecognizer::recognize(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  auto engine = TextRecognitionEngine::shared();
  std::vector<RecognizedLine> lines;
  try {
    // A failure to list languages is handled inside preferredLanguages, so recognition still goes
    // ahead with "en-US".
    lines = engine->recognize(image, preferredLanguages(*engine));
  } catch (const PlatformError& e) {
    Log::line(QStringLiteral("glimmerpad: OCR error: ") + e.message());
    return {};
  } catch (const std::exception& e) {
    Log::line(QStringLiteral("glimmerpad: OCR error: ") + QString::fromLocal8Bit(e.what()));
    return {};
  }
  std::vector<RecognizedText> result;
  for (auto& line : lines) {
    // Skipping weak lines leaves the order of the others unchanged; 0.39 is dropped.
    if (line.confidence < minConfidence) continue;
    result.push_back({std::move(line.text), line.boundingBox, line.confidence});
  }
  return result;
}

QString TextRecognizer::recognizeJoined(const QImage& image) {
  QStringList texts;
  for (const auto& line : recognize(image)) texts.append(line.text);
  return texts.join(QLatin1Char('\n'));
}

}  // namespace vm
