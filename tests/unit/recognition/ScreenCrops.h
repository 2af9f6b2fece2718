#pragma once
// Crops of real screens (tests/data/screens) read whole by the app's recognizer.
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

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

}  // namespace recognition_test
