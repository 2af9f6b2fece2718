// Short lines read again beside others of their column or row, where a lone glyph or two reads as
// nothing or too unsurely to be kept.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "core/TextRecognizer.h"
#include "screentext/LoneLines.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;

namespace {

// A located line whose pixels (dark on white, at their own size) show `glyphs` in DejaVu Sans Mono
// at 14 px, each drawn on its own at a whole number of pixels, so that one glyph has the same
// pixels wherever it stands.
ScreenTextPreparation::Block columnLine(const QString& glyphs, QPoint at) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(14);
  QImage line(int(glyphs.size()) * 9 + 2, 14, QImage::Format_Grayscale8);
  line.fill(255);
  QPainter painter(&line);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (qsizetype i = 0; i < glyphs.size(); ++i) painter.drawText(QPoint(1 + int(i) * 9, 12), QString(glyphs[i]));
  painter.end();
  ScreenTextPreparation::Block block;
  block.singleLine = true;
  block.line = line;
  block.source = QRect(at, line.size());
  return block;
}

}  // namespace

// A gutter's numbers are set flush right ("9" above "10"): they are one column, read in pieces of a
// few lines; the code beside them, and a short word whose sides line up with none of them, are not.
TEST(LoneLines, AGuttersNumbersFlushRightAreOneColumn) {
  std::vector<ScreenTextPreparation::Block> blocks;
  for (int n = 1; n <= 14; ++n) {
    const QString number = QString::number(n);
    blocks.push_back(columnLine(number, QPoint(30 - int(number.size()) * 9, 4 + 18 * n)));
    blocks.push_back(columnLine(QStringLiteral("return value + offset"), QPoint(40, 4 + 18 * n)));
  }
  blocks.push_back(columnLine(QStringLiteral("ok"), QPoint(300, 40)));
  const auto columns = screentext::shortLineColumns(blocks);
  std::vector<size_t> seen;
  for (const auto& column : columns) {
    EXPECT_GE(column.size(), 2u);
    EXPECT_LE(column.size(), 10u);
    for (size_t k = 1; k < column.size(); ++k) EXPECT_LT(blocks[column[k - 1]].source.top(), blocks[column[k]].source.top());
    seen.insert(seen.end(), column.begin(), column.end());
  }
  std::sort(seen.begin(), seen.end());
  std::vector<size_t> numbers;
  for (size_t i = 0; i < 28; i += 2) numbers.push_back(i);
  EXPECT_EQ(seen, numbers);
}

// A reading among the column's other lines is taken only when it has a digit for each glyph, and
// reads no glyph as one digit where the same pixels elsewhere read as another.
TEST(LoneLines, AReadingHoldsOnlyWhenItsGlyphsAgreeWithTheColumns) {
  const std::vector<ScreenTextPreparation::Block> blocks = {columnLine(QStringLiteral("9"), QPoint(19, 0)),
                                                            columnLine(QStringLiteral("10"), QPoint(10, 18)),
                                                            columnLine(QStringLiteral("11"), QPoint(10, 36)),
                                                            columnLine(QStringLiteral("12"), QPoint(10, 54))};
  const std::vector<size_t> column = {0, 1, 2, 3};
  struct Case {
    const char* what;
    std::vector<const char*> read;  // each line's reading in the column
    size_t line;
    bool holds;
  };
  const Case cases[] = {
      {"as drawn", {"9", "10", "11", "12"}, 2, true},
      {"a one read as a four beside ones", {"9", "10", "14", "12"}, 2, false},
      {"the same one read twice apart", {"9", "1", "11", "12"}, 2, true},
      {"a glyph short", {"9", "1", "11", "12"}, 1, false},
      {"a glyph too many", {"9", "10", "11", "123"}, 3, false},
      {"a sign", {"9", "1)", "11", "12"}, 1, false},
      {"a letter", {"9", "l0", "11", "12"}, 1, false},
      {"nothing", {"", "10", "11", "12"}, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<screentext::PlaceReading> places;
    for (const char* text : c.read) places.push_back({QString::fromLatin1(text), 99});
    EXPECT_EQ(screentext::holdsInColumn(blocks, column, places, c.line), c.holds) << c.what;
  }
}

// Lines of an editor (Liberation Mono, 11 px): alone, the number "9" before "exit 0" reads as
// nothing, and the line would lose its number; among the numbers above it, it reads.
TEST(LoneLines, ALoneLineNumberReadsAmongTheColumnsOthers) {
  TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/editor-11-gutter-nine.png"));
  ASSERT_FALSE(crop.isNull());
  QStringList texts;
  for (const auto& line : TextRecognizer::recognize(crop)) texts.append(line.text);
  for (const char* expected : {"6", "7", "8", "9", "exit 0"}) {
    EXPECT_TRUE(texts.contains(QString::fromLatin1(expected))) << expected << " in: " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

// Lines of an editor (Liberation Mono, 14 px): alone, the code "});" reads too unsurely to be kept
// (as "nD;"), and line 8 would lose its code; after its line number, it reads.
TEST(LoneLines, AShortLineOfCodeReadsAfterItsLineNumber) {
  TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/editor-14-closing-brackets.png"));
  ASSERT_FALSE(crop.isNull());
  QStringList texts;
  for (const auto& line : TextRecognizer::recognize(crop)) texts.append(line.text);
  for (const char* expected : {"7", "res.json({ id, ok: true });", "8", "});", "9"}) {
    EXPECT_TRUE(texts.contains(QString::fromLatin1(expected))) << expected << " in: " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

// A command's output of one glyph, "0", in VTE terminals. At 10 px in DejaVu Sans Mono it reads
// as nothing alone and as an "8" after the command above it (the zero has a dot inside); at 14 px in
// JetBrains Mono it reads alone, unsurely, as an "8". Either way it takes the "0" that the same
// pixels on the lines read surely were read as.
TEST(LoneLines, AOneGlyphOutputReadsAsTheSamePixelsOnSureLines) {
  TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  struct Case {
    const char* crop;
    const char* command;  // the line before the output
  };
  const Case cases[] = {{"vte-10-lone-zero-output.png", "lia@pi4:~/lab/cli_tool$ grep -c ERROR *.log"},
                        {"vte-14-lone-zero-unsure.png", "ops@web01:/srv/app$ id -u"}};
  for (const Case& c : cases) {
    const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/") + QString::fromLatin1(c.crop));
    ASSERT_FALSE(crop.isNull()) << c.crop;
    QStringList texts;
    for (const auto& line : TextRecognizer::recognize(crop)) texts.append(line.text);
    const qsizetype command = texts.indexOf(QString::fromLatin1(c.command));
    ASSERT_GE(command, 0) << c.crop << ": " << texts.join(QStringLiteral(" | ")).toStdString();
    ASSERT_LT(command + 1, texts.size()) << c.crop;
    EXPECT_EQ(texts[command + 1], QStringLiteral("0")) << c.crop << ": " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}
