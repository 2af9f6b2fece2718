// The real recognizer on the screen text corpus: every line of 11 px and above is read exactly,
// with or without antialiasing; the hardest cases (below 11 px) are read with a character error
// rate under 2 % over all of them.
#include <gtest/gtest.h>

#include "ScreenTextCorpus.h"
#include "core/TextRecognizer.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;
using glimmerpad_test::editDistance;

TEST(ScreenTextCorpus, EveryLineIsReadExactlyAndTheHardestAlmost) {
  TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  const auto corpus = glimmerpad_test::screenTextCorpus();
  ASSERT_GT(corpus.size(), 100u) << "fonts missing (fonts-dejavu-core, xfonts-base)?";
  int hardErrors = 0, hardChars = 0;
  QStringList hardMisread;
  for (const auto& c : corpus) {
    const QString expected = c.lines.join('\n');
    const QString read = TextRecognizer::recognizeJoined(c.image);
    if (!c.hardest) {
      EXPECT_EQ(read.toStdString(), expected.toStdString()) << c.name.toStdString();
      continue;
    }
    const int distance = editDistance(read, expected);
    hardErrors += distance;
    hardChars += int(expected.size());
    if (distance > 0) hardMisread.append(c.name + ": " + read);
  }
  ASSERT_GT(hardChars, 0);
  EXPECT_LT(100.0 * hardErrors / hardChars, 2.0) << hardMisread.join('\n').toStdString();
}

TEST(ScreenTextCorpus, EditDistanceCountsInsertionsDeletionsAndSubstitutions) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {{"", "", 0},           {"sync", "sync", 0}, {"syne", "sync", 1},
               {"", "abc", 3},        {"abc", "", 3},      {"main.cy", "main.cpp", 2},
               {"Build foiled", "Build failed", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
  }
}
