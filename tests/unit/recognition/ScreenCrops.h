#pragma once
// Crops of real screens (tests/data/screens) read whole by the app's recognizer.
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <memory>

#include "core/TextRecognizer.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

namespace recognition_test {

// The texts of the lines read in the crop `file` of tests/data/screens, in reading order.
inline QStringList linesReadIn(const char* file) {
  vm::TextRecognitionEngine::setShared(std::make_shared<vm::TesseractTextRecognitionEngine>());
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/") + QString::fromLatin1(file));
  EXPECT_FALSE(crop.isNull()) << file;
  QStringList texts;
  for (const auto& line : vm::TextRecognizer::recognize(crop)) texts.append(line.text);
  return texts;
}

// `texts` as one string, for a failure's message.
inline QString joined(const QStringList& texts) { return texts.join(QStringLiteral(" | ")); }

// Whether `texts` holds `line`, runs of spaces between a row's cells taken as one.
inline bool holds(const QStringList& texts, const char* line) {
  const QString wanted = QString::fromUtf8(line).simplified();
  return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.simplified() == wanted; });
}

}  // namespace recognition_test
