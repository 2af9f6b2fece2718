#include "platform/tesseract/TesseractTextRecognitionEngine.h"

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <dlfcn.h>
#include <memory>
#include <string>

#include "platform/PlatformError.h"

namespace vm {
namespace {

struct LanguageModel {
  const char* code;
  const char* model;
};
constexpr LanguageModel kModels[] = {
    {"en-US", "eng"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"},
    {"ja-JP", "jpn"}, {"ko-KR", "kor"},
};

// Tesseract parallelises its LSTM with OpenMP, whose worker threads spin while they wait: on a
// busy machine one small crop then takes seconds instead of milliseconds, and callers already
// run several recognitions side by side. Keep each recognition on its calling thread.
// OpenMP comes in with libtesseract; look the setting up there rather than link it ourselves.
void keepOpenMpOnThisThread() {
  thread_local bool done = false;
  if (done) return;
  done = true;
  using SetLevels = void (*)(int);
  if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
    set(0);
  }
}

// The thread's engine, kept between calls and re-initialised only when the languages change.
struct WarmEngine {
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string models;
};

tesseract::TessBaseAPI& engineFor(const std::string& models) {
  keepOpenMpOnThisThread();
  thread_local WarmEngine warm;
  if (warm.api && warm.models == models) return *warm.api;
  warm.api.reset();
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, models.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw PlatformError(QStringLiteral("Tesseract could not load the language data \"%1\"")
                            .arg(QString::fromStdString(models)));
  }
  // Keep Tesseract's own chatter off standard error, which carries our log lines.
  api->SetVariable("debug_file", "/dev/null");
  api->SetPageSegMode(tesseract::PSM_AUTO);
  warm.api = std::move(api);
  warm.models = models;
  return *warm.api;
}

// 24-bit RGB, with any transparency flattened onto white (Tesseract reads no alpha).
QImage toRgb(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
  QImage flat(image.size(), QImage::Format_RGB888);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  QImage source = image;
  source.setDevicePixelRatio(1);
  painter.drawImage(0, 0, source);
  painter.end();
  return flat;
}

}  // namespace

std::optional<QString> TesseractTextRecognitionEngine::modelName(const QString& languageCode) {
  for (const auto& m : kModels) {
    if (languageCode == QLatin1String(m.code)) return QString::fromLatin1(m.model);
  }
  return std::nullopt;
}

QStringList TesseractTextRecognitionEngine::supportedLanguages() {
  // Any initialised engine can list the trained data installed beside its own.
  tesseract::TessBaseAPI& api = engineFor("eng");
  std::vector<std::string> installed;
  api.GetAvailableLanguagesAsVector(&installed);
  QStringList codes;
  for (const auto& m : kModels) {
    if (std::find(installed.begin(), installed.end(), m.model) != installed.end()) {
      codes.append(QString::fromLatin1(m.code));
    }
  }
  return codes;
}

std::vector<RecognizedLine> TesseractTextRecognitionEngine::recognize(const QImage& image,
                                                                      const QStringList& languages) {
  std::string models;
  for (const QString& code : languages) {
    auto model = modelName(code);
    if (!model) continue;
    if (!models.empty()) models += '+';
    models += model->toStdString();
  }
  if (models.empty()) throw PlatformError(QStringLiteral("No supported recognition language"));
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};

  tesseract::TessBaseAPI& api = engineFor(models);
  const QImage rgb = toRgb(image);
  api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
  // Screen pixels are roughly 96 per inch; without a value Tesseract guesses and complains.
  api.SetSourceResolution(96);
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    throw PlatformError(QStringLiteral("Tesseract could not recognize the image"));
  }

  std::vector<RecognizedLine> lines;
  const double w = rgb.width();
  const double h = rgb.height();
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  const auto level = tesseract::RIL_TEXTLINE;
  if (it && !it->Empty(level)) {
    do {
      std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
      if (!utf8) continue;
      QString text = QString::fromUtf8(utf8.get());
      while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
      if (text.trimmed().isEmpty()) continue;  // no reading for this line
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(level, &left, &top, &right, &bottom);
      RecognizedLine line;
      line.text = text;
      // Tesseract counts from the top-left; the box is given from the bottom-left, y up.
      line.boundingBox = QRectF(left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h);
      line.confidence = std::clamp(it->Confidence(level) / 100.0f, 0.0f, 1.0f);
      lines.push_back(std::move(line));
    } while (it->Next(level));
  }
  it.reset();
  api.Clear();
  return lines;
}

}  // namespace vm
