// The real recognizer on crops of real application windows (tests/data/widget-text): the marks
// widgets draw against their words - carets, field sides, check boxes, radio buttons, a button's
// frame - no longer change the words, in both halves of the corpus.
#include <gtest/gtest.h>

#include <QSet>

#include "ScreenTextCorpus.h"
#include "core/TextRecognizer.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;

TEST(WidgetTextCorpus, WidgetMarksBesideTheWordsNoLongerChangeThem) {
  TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  const auto corpus = glimmerpad_test::widgetTextCorpus();
  ASSERT_GT(corpus.size(), 200u) << "tests/data/widget-text missing?";
  // Kinds whose every line must be read: a caret or a field's side touching the first letter, a
  // button's label below a field, radio buttons before their labels.
  const QSet<QString> marked = {
      QStringLiteral("Tk entry caret"),   QStringLiteral("Qt line edit caret"), QStringLiteral("Tk field + button"),
      QStringLiteral("Qt label + field"), QStringLiteral("Tk radio buttons"),   QStringLiteral("Qt radio buttons")};
  // Check boxes: nearly all (a box whose light side touches the label's first letter still reads
  // as a letter).
  const QSet<QString> boxes = {QStringLiteral("Tk check box"), QStringLiteral("Qt check box")};
  int checked = 0, boxLines = 0, boxesRead = 0;
  for (const auto& c : corpus) {
    if (c.pixelSize < glimmerpad_test::kExactFromPixelSize) continue;
    if (!marked.contains(c.kind) && !boxes.contains(c.kind)) continue;
    const QString read = TextRecognizer::recognizeJoined(c.image);
    const int exact = glimmerpad_test::scoreWidgetText(c, read).exactLines;
    if (boxes.contains(c.kind)) {
      boxLines += int(c.lines.size());
      boxesRead += exact;
      continue;
    }
    EXPECT_EQ(exact, int(c.lines.size())) << c.name.toStdString() << ": " << read.toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 100);
  ASSERT_GT(boxLines, 30);
  EXPECT_GE(boxesRead * 100, boxLines * 95) << boxesRead << " of " << boxLines;
}

// The first word of each message window: xmessage puts its stippled caret right before it.
TEST(WidgetTextCorpus, AStippledCaretBeforeTheFirstLetterLeavesTheWordAlone) {
  TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  int checked = 0;
  for (const auto& c : glimmerpad_test::widgetTextCorpus()) {
    if (c.kind != QStringLiteral("xmessage (Athena)")) continue;
    const QString first = TextRecognizer::recognizeJoined(c.image).section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(first.toStdString(), c.lines.front().front().section(QLatin1Char(' '), 0, 0).toStdString())
        << c.name.toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(WidgetTextCorpus, ScoresLinesOfWidgetsSideBySideReadTogetherOrApart) {
  glimmerpad_test::WidgetTextCase c;
  c.lines = {{QStringLiteral("Saved 12 files")}, {QStringLiteral("okay"), QStringLiteral("cancel")}};
  const struct {
    const char* read;
    int exact;
    int errors;
  } cases[] = {
      {"Saved 12 files\nokay cancel", 2, 0},
      {"Saved 12 files\nokay\ncancel", 2, 0},
      {"  Saved 12 files \n\nokay\ncancel\n", 2, 0},
      {"[Saved 12 files\nokay cancel", 1, 1},
      {"Saved 12 files | okay", 0, 10},
      {"", 0, 26},
  };
  for (const auto& k : cases) {
    const auto score = glimmerpad_test::scoreWidgetText(c, QString::fromUtf8(k.read));
    EXPECT_EQ(score.exactLines, k.exact) << k.read;
    EXPECT_EQ(score.errors, k.errors) << k.read;
    EXPECT_EQ(score.chars, 25) << k.read;
  }
}
