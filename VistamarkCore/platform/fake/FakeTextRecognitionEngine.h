/*
 * Answers text recognition from values that a test sets beforehand, so no real recognizer runs.
 * Each of the two queries has a prepared answer and an optional error that takes precedence over
 * it. Setters and queries share one mutex, so a test can change the answers on one thread while
 * another thread asks.
 */
#pragma once
// A text recognizer that returns prepared lines and records what it was asked.
#include <QSize>

#include <mutex>
#include <optional>

#include "platform/PlatformError.h"
#include "platform/TextRecognitionEngine.h"

namespace vm {

class FakeTextRecognitionEngine : public TextRecognitionEngine {
 public:
  struct Call {
    QSize imageSize;
    QStringList languages;
  };

  static std::shared_ptr<FakeTextRecognitionEngine> install() {
    auto engine = std::make_shared<FakeTextRecognitionEngine>();
    TextRecognitionEngine::setShared(engine);
    return engine;
  }

  // What the engine answers. An error text makes the call throw PlatformError with it.
  void setSupportedLanguages(QStringList codes) {
    std::lock_guard lock(mutex_);
    supported_ = std::move(codes);
    // The latest setter wins: after failSupportedLanguages(), setting codes makes the query answer
    // again instead of throwing.
    supportedError_.reset();
  }
  void failSupportedLanguages(const QString& error) {
    std::lock_guard lock(mutex_);
    supportedError_ = error;
  }
  void setLines(std::vector<RecognizedLine> lines) {
    std::lock_guard lock(mutex_);
    lines_ = std::move(lines);
    recognizeError_.reset();
  }
  void failRecognition(const QString& error) {
    std::lock_guard lock(mutex_);
    recognizeError_ = error;
  }
  // Returns a copy, so the test can inspect it while further requests are being recorded.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  QStringList supportedLanguages() override {
    std::lock_guard lock(mutex_);
    if (supportedError_) throw PlatformError(*supportedError_);
    return supported_;
  }
  std::vector<RecognizedLine> recognize(const QImage& image, const QStringList& languages) override {
    std::lock_guard lock(mutex_);
    // Recorded before the error check, so a request that throws still appears in calls().
    calls_.push_back({image.size(), languages});
    if (recognizeError_) throw PlatformError(*recognizeError_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList supported_{QStringLiteral("en-US")};
  std::optional<QString> supportedError_;
  std::vector<RecognizedLine> lines_;
  std::optional<QString> recognizeError_;
  std::vector<Call> calls_;
};

}  // namespace vm
