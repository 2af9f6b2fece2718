// The real recognizer on rendered text.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <thread>

#include "core/TextRecognizer.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;

namespace {

class TesseractEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    TextRecognitionEngine::setShared(std::make_shared<TesseractTextRecognitionEngine>());
  }
};

// Black DejaVu Sans text on `background`, one line per entry, starting at `top`.
QImage renderLines(QSize size, const QStringList& lines, int top, QColor background = Qt::white) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(32);
  painter.setFont(font);
  painter.setPen(Qt::black);
  int y = top;
  for (const QString& line : lines) {
    painter.drawText(QRect(20, y, size.width() - 40, 44), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += 60;
  }
  return image;
}

}  // namespace

TEST_F(TesseractEngine, ReadsALineRenderedInDejaVuSans) {
  QImage image = renderLines(QSize(400, 120), {"INVOICE 4217"}, 8);
  auto lines = TextRecognizer::recognize(image);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "INVOICE 4217");
  EXPECT_GE(lines[0].confidence, TextRecognizer::minConfidence);
  EXPECT_LE(lines[0].confidence, 1.0f);
  // The text sits in the top half (rows 8..52 of 120): its box, counted from the bottom-left,
  // lies in the upper half and starts near the left edge.
  const QRectF box = lines[0].boundingBox;
  EXPECT_GT(box.y(), 0.5) << box.y();
  EXPECT_LT(box.y() + box.height(), 1.0);
  EXPECT_NEAR(box.x(), 20.0 / 400, 0.03);
  EXPECT_GT(box.width(), 0.4);
}

TEST_F(TesseractEngine, ReadsSmallTextInALargeRegionAndGivesItsBoxInTheOriginalImage) {
  // 12 px light text far into a large dark region: found, enlarged, read, and its box mapped
  // back from the enlarged line to the region's own coordinates.
  QImage image(1200, 700, QImage::Format_RGB32);
  image.fill(QColor(0x1b, 0x1b, 0x1b));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(0xd0, 0xd0, 0xd0));
  const QString text = QStringLiteral("Build failed: 3 errors in main.cpp line 42");
  const QPoint baseline(830, 620);
  painter.drawText(baseline, text);
  painter.end();
  const QRectF ink = QRectF(QFontMetrics(font).tightBoundingRect(text).translated(baseline));

  auto lines = TextRecognizer::recognize(image);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, text);
  // Normalized, from the bottom-left, y up: back to pixels from the top-left.
  const QRectF box = lines[0].boundingBox;
  const QRectF pixels(box.x() * 1200, (1 - box.y() - box.height()) * 700, box.width() * 1200,
                      box.height() * 700);
  EXPECT_NEAR(pixels.left(), ink.left(), 3);
  EXPECT_NEAR(pixels.right(), ink.right(), 3);
  EXPECT_NEAR(pixels.top(), ink.top(), 3);
  EXPECT_NEAR(pixels.bottom(), ink.bottom(), 3);
}

TEST_F(TesseractEngine, ReadsLargeTextEnlargedWithoutSmoothing) {
  // 80 px text enlarged pixel by pixel (a capture at a higher scale): the upright strokes of "ll"
  // are long, flat and close together, and are still letters, not borders.
  QImage image = renderLines(QSize(500, 100), {"Hello Glimmerpad"}, 20);
  image = image.scaled(1250, 250, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EXPECT_EQ(TextRecognizer::recognizeJoined(image), "Hello Glimmerpad");
}

TEST_F(TesseractEngine, JoinsLinesTopToBottomWithoutATrailingLineFeed) {
  QImage image = renderLines(QSize(500, 200), {"Order 7731", "Ship to Berlin"}, 20);
  EXPECT_EQ(TextRecognizer::recognizeJoined(image), "Order 7731\nShip to Berlin");
}

TEST_F(TesseractEngine, ReadsTextOnATransparentBackground) {
  // Transparent pixels must not turn black under black text.
  QImage image = renderLines(QSize(400, 120), {"INVOICE 4217"}, 8, Qt::transparent);
  EXPECT_EQ(TextRecognizer::recognizeJoined(image), "INVOICE 4217");
}

// A lone line number in an editor's gutter, which the recognizer reads as nothing when given it as
// a block of text, is read as a line: the code keeps its number ("8 raise ..." lost its "8"). Lines
// of real editors' windows, light and dark, 10 to 16 px; some numbers are found only a little
// smaller than the size the line's height gives them.
TEST_F(TesseractEngine, ReadsALoneLineNumberInAGutter) {
  struct Case {
    const char* file;
    int top, height;
    const char* number;
  };
  const Case cases[] = {
      {"editor-26-light-13.png", 116, 24, "8"},
      {"editor-30-light-16.png", 116, 24, "8"},
      {"editor-27-dark-10.png", 50, 16, "5"},
  };
  for (const Case& c : cases) {
    const QImage window(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/window-text/") + QString::fromUtf8(c.file));
    ASSERT_FALSE(window.isNull()) << c.file;
    const auto lines = TextRecognizer::recognize(window.copy(0, c.top, window.width(), c.height));
    QStringList texts;
    for (const auto& line : lines) texts.append(line.text);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.number))) << c.file << ": " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

// urxvt in DejaVu Sans Mono at 14 px draws a zero as a ring with a dot in it, which the recognizer
// reads as a copyright or registered sign on sure lines and unsure ones alike.
TEST_F(TesseractEngine, ReadsATerminalsDottedZerosAsZeros) {
  const QImage screen(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/urxvt-14-session.png"));
  ASSERT_FALSE(screen.isNull());
  QStringList texts;
  for (const auto& line : TextRecognizer::recognize(screen)) texts.append(line.text);
  for (const char* expected : {"-rw-r--r-- 1 root root 0 Dec 16 01:36 notes.txt", "-rw-r--r-- 1 root root 0 Dec 16 01:36 run.sh",
                               "Build finished: 0 errors, 2 warnings", "self._items = []"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in: " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

// xmessage's bitmap font sets two lines so close that they are located as one and read as two:
// the cells of one are no fixed-pitch cells of the other ("Restart now?" read "Rertaot no1?" when
// its signs were compared with glyphs of the line above).
TEST_F(TesseractEngine, LinesReadFromOneLocatedLineAreNotComparedCellByCell) {
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/widget-text/xmessage-09-grey.png"));
  ASSERT_FALSE(crop.isNull());
  QStringList texts;
  for (const auto& line : TextRecognizer::recognize(crop)) texts.append(line.text);
  EXPECT_TRUE(texts.contains(QStringLiteral("Restart now?"))) << texts.join(QStringLiteral(" | ")).toStdString();
}

// A VTE prompt at 16 px whose hyphens touch the glyphs beside them: they are ink, no blank a dash
// was read over.
TEST_F(TesseractEngine, KeepsHyphensThatTouchTheirNeighbours) {
  const QImage line(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/vte-16-ls-hyphens.png"));
  ASSERT_FALSE(line.isNull());
  EXPECT_EQ(TextRecognizer::recognizeJoined(line), QStringLiteral("kim@dev-3:~/proj$ ls -C --color"));
}

// Terminals' listings and bold prompts as VTE and urxvt draw them: each line named is read as shown.
TEST_F(TesseractEngine, ReadsTerminalListingsAndBoldPromptsAsShown) {
  const struct {
    const char* file;
    std::vector<const char*> lines;
  } cases[] = {
      // An "r"'s arm reaching into the "w"'s cell at 10 px.
      {"vte-10-listing-r-arm.png", {"-rw-r--r-- 1 root root 96 2024-08-07 15:30 todo.txt"}},
      // The "w"'s last stroke apart from the touching "r" and strokes at 14 px.
      {"vte-14-listing-rw-touching.png", {"-rw-r--r-- 1 root root 1067 2024-06-09 13:24 LICENSE"}},
      // Plain zeros beside the bold prompt's ("web01").
      {"urxvt-15-listing-plain-zeros.png", {"total 40", "-rw-r--r-- 1 root root 20480 2024-05-10 12:21 data_v2.csv"}},
      // Hyphens too pale to be ink.
      {"vte-13-listing-pale-hyphens.png", {"hugo@desk:/tmp/demo$ ls -l --color"}},
      // A bold "o" whose top arc is faint; a bold "@" touching its neighbours.
      {"vte-13-bold-prompt-o.png", {"root@box:~# ls -l --color", "root@box:~#"}},
      {"vte-12-bold-prompt-at.png", {"li@nb:~/tmp/x_y$ ls -l --color", "li@nb:~/tmp/x_y$"}},
      // A waiting prompt whose user and path are one piece of touching glyphs each, with only ":"
      // and "~" apart between them: the "$" before the cursor stays whole.
      {"vte-12-prompt-before-cursor.png", {"ellie@mbp:~/Downloads$"}},
      // A waiting prompt at 10 px whose grey ":" is too pale to be ink beside the bold words.
      {"vte-10-prompt-pale-colon.png", {"lia@pi4:~/lab/cli_tool$"}},
      // A period read as a space, the box of the "E" before it over it: the cells like it on other
      // lines tell.
      {"vte-10-listing-unread-period.png", {"-rw-r--r-- 1 root root 3071 2024-05-10 12:21 README.md"}},
      // "git status -s": a status letter at the row's start, as dense as an icon at 10 px, in the
      // rows of the letters after it.
      {"vte-10-status-letter.png", {"M src/main.c"}},
  };
  for (const auto& c : cases) {
    const QImage screen(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/") + QString::fromLatin1(c.file));
    ASSERT_FALSE(screen.isNull()) << c.file;
    QStringList read;
    for (const auto& line : TextRecognizer::recognize(screen)) read.append(line.text);
    for (const char* line : c.lines) EXPECT_TRUE(read.contains(QString::fromUtf8(line))) << c.file << ": " << line << "\nread: " << read.join(QLatin1String(" | ")).toStdString();
  }
}

TEST_F(TesseractEngine, ABlankImageHasNoText) {
  QImage image(300, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  EXPECT_TRUE(TextRecognizer::recognize(image).empty());
  QImage tiny(1, 1, QImage::Format_RGB32);
  tiny.fill(Qt::white);
  EXPECT_EQ(TextRecognizer::recognizeJoined(tiny), QString());
}

TEST_F(TesseractEngine, EachThreadReadsWithItsOwnEngine) {
  QImage a = renderLines(QSize(400, 120), {"INVOICE 4217"}, 8);
  QImage b = renderLines(QSize(400, 120), {"RECEIPT 9031"}, 8);
  QString fromA, fromB;
  std::thread ta([&] { for (int i = 0; i < 3; ++i) fromA += TextRecognizer::recognizeJoined(a) + "|"; });
  std::thread tb([&] { for (int i = 0; i < 3; ++i) fromB += TextRecognizer::recognizeJoined(b) + "|"; });
  ta.join();
  tb.join();
  EXPECT_EQ(fromA, "INVOICE 4217|INVOICE 4217|INVOICE 4217|");
  EXPECT_EQ(fromB, "RECEIPT 9031|RECEIPT 9031|RECEIPT 9031|");
}

TEST(TesseractLanguages, MapsLanguageCodesToModelsAndEnglishIsInstalled) {
  struct Case {
    const char* code;
    std::optional<QString> model;
  } cases[] = {{"en-US", "eng"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"},
               {"ja-JP", "jpn"}, {"ko-KR", "kor"},       {"de-DE", std::nullopt},
               {"en", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(TesseractTextRecognitionEngine::modelName(c.code), c.model) << c.code;
  }
  TesseractTextRecognitionEngine engine;
  EXPECT_TRUE(engine.supportedLanguages().contains("en-US"));
}
