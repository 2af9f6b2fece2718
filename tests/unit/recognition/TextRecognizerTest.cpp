/*
 * Checks what TextRecognizer does around a recognition engine, with a fake standing in for the
 * real one: the confidence cut, the joined text, the languages asked for, and failures. A test
 * installs the fake and sets its readings or errors before calling recognize or recognizeJoined.
 * The images are blank, since the text comes from the fake. Where logging matters, the capture is
 * opened before the call.
 */
#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/TextRecognizer.h"
#include "platform/fake/FakeTextRecognitionEngine.h"

using namespace vm;

namespace {
QImage whiteImage(int w = 40, int h = 20) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}
}  // namespace

TEST(TextRecognizer, DropsReadingsBelowTheConfidenceCutAndKeepsTheRecognizerOrder) {
  auto engine = FakeTextRecognitionEngine::install();
  // The top line has a y near 1: boxes are passed on bottom-left based, unconverted.
  engine->setLines({{"Total due", QRectF(0.1, 0.8, 0.5, 0.1), 0.9f},
                    {"smudge", QRectF(0.1, 0.5, 0.2, 0.1), 0.39f},
                    {"Paid", QRectF(0.1, 0.1, 0.3, 0.1), 0.4f}});

  // The cut keeps its own boundary: 0.39 is dropped and 0.4 stays, so three readings give two
  // lines.
  auto lines = TextRecognizer::recognize(whiteImage());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (RecognizedText{"Total due", QRectF(0.1, 0.8, 0.5, 0.1), 0.9f}));
  EXPECT_EQ(lines[1], (RecognizedText{"Paid", QRectF(0.1, 0.1, 0.3, 0.1), 0.4f}));
  EXPECT_EQ(TextRecognizer::recognizeJoined(whiteImage()), "Total due\nPaid");
}

TEST(TextRecognizer, NothingRecognizedGivesEmptyTextNotALineFeed) {
  auto engine = FakeTextRecognitionEngine::install();
  EXPECT_TRUE(TextRecognizer::recognize(whiteImage()).empty());
  EXPECT_EQ(TextRecognizer::recognizeJoined(whiteImage()), QString());
  // Here the engine does return a line, but at 0.1 it is dropped before joining.
  engine->setLines({{"faint", QRectF(0, 0, 1, 1), 0.1f}});
  EXPECT_EQ(TextRecognizer::recognizeJoined(whiteImage()), QString());
}

TEST(TextRecognizer, AsksForThePreferredLanguagesTheEngineSupportsInPreferredOrder) {
  // The expected list follows the preferred order, not the engine's: "ja-JP", "en-US" is asked for
  // as "en-US", "ja-JP". With no match, "en-US" is asked for even though the engine does not list
  // it.
  struct Case {
    const char* name;
    QStringList supported;
    bool queryFails;
    QStringList expected;
  } cases[] = {
      {"none of the five", {"de-DE", "fr-FR"}, false, {"en-US"}},
      {"japanese and english", {"ja-JP", "en-US"}, false, {"en-US", "ja-JP"}},
      {"all five scrambled plus others", {"ko-KR", "de-DE", "zh-Hant", "ja-JP", "en-US", "zh-Hans"},
       false, {"en-US", "zh-Hans", "zh-Hant", "ja-JP", "ko-KR"}},
      {"codes must match exactly", {"en-us", "ja"}, false, {"en-US"}},
      {"nothing supported", {}, false, {"en-US"}},
      {"query fails", {"ja-JP"}, true, {"en-US"}},
  };
  for (const auto& c : cases) {
    // A new fake for each case keeps the call count at one and a failing query out of later cases.
    auto engine = FakeTextRecognitionEngine::install();
    engine->setSupportedLanguages(c.supported);
    if (c.queryFails) engine->failSupportedLanguages("no language list");
    vm::LogCapture log;
    TextRecognizer::recognize(whiteImage());
    ASSERT_EQ(engine->calls().size(), 1u) << c.name;
    EXPECT_EQ(engine->calls()[0].languages, c.expected) << c.name;
    EXPECT_TRUE(log.lines().isEmpty()) << c.name << ": a failed query is not reported";
  }
}

TEST(TextRecognizer, AFailingRecognizerIsLoggedOnceAndYieldsNoText) {
  auto engine = FakeTextRecognitionEngine::install();
  // At full confidence this reading would pass the cut, so the empty text below comes from the
  // failure.
  engine->setLines({{"never", QRectF(0, 0, 1, 1), 1.0f}});
  engine->failRecognition("model file damaged");
  vm::LogCapture log;
  EXPECT_EQ(TextRecognizer::recognizeJoined(whiteImage()), QString());
  EXPECT_EQ(log.lines(), QStringList{"glimmerpad: OCR error: model file damaged"});
}

TEST(TextRecognizer, AnImageWithoutPixelsNeverReachesTheEngine) {
  auto engine = FakeTextRecognitionEngine::install();
  engine->setLines({{"ghost", QRectF(0, 0, 1, 1), 1.0f}});
  vm::LogCapture log;
  EXPECT_TRUE(TextRecognizer::recognize(QImage()).empty());
  // A zero width leaves no pixels, whatever the height.
  EXPECT_TRUE(TextRecognizer::recognize(QImage(0, 10, QImage::Format_RGB32)).empty());
  EXPECT_TRUE(engine->calls().empty());
  EXPECT_TRUE(log.lines().isEmpty());
}
