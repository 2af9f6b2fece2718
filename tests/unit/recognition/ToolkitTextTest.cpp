// Text as toolkits draw it in their widgets: list bullets, focused entries and table rows.
#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include "platform/tesseract/ScreenTextPreparation.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;

namespace {

QFont sans(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

struct Theme {
  const char* name;
  QColor ground, text;
};
const Theme kThemes[] = {{"light", QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36)},
                         {"dark", QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec)}};

// `lines` drawn one under another at `pixels` px, as a toolkit's label draws them.
QImage labelLines(const QStringList& lines, int pixels, const Theme& theme) {
  QImage image(300, 8 + int(lines.size()) * (pixels * 3 / 2 + 2), QImage::Format_RGB32);
  image.fill(theme.ground);
  QPainter p(&image);
  p.setFont(sans(pixels));
  p.setPen(theme.text);
  for (qsizetype i = 0; i < lines.size(); ++i) p.drawText(QPoint(4, 4 + pixels + int(i) * (pixels * 3 / 2 + 2)), lines[i]);
  return image;
}

}  // namespace

// A list item's bullet is a filled round dot floating at the middle of the lower-case letters: it
// is found in the pixels and left out of what the recognizer reads (which takes it for "*" or "«",
// or drops it), whatever the size and theme. Marks that are no bullet stay in their line: a full
// stop and an "o" sit on the baseline, a middle dot is far smaller, a dash is flat.
TEST(ToolkitText, ListBulletsAreFoundInThePixels) {
  const struct {
    const char* line;
    bool bullet;
  } cases[] = {
      {"\u2022 Back up the database first", true},
      {"\u2022 Stop the sync_agent service", true},
      {"\u2022 42 items", true},
      {"o Back up the database first", false},
      {". Back up the database first", false},
      {"\u00b7 Back up the database first", false},
      {"- Back up the database first", false},
      {"Back up the database first", false},
  };
  for (const Theme& theme : kThemes) {
    for (const int pixels : {10, 12, 13, 15}) {
      for (const auto& c : cases) {
        const auto blocks = ScreenTextPreparation().prepare(labelLines({QString::fromUtf8(c.line)}, pixels, theme));
        ASSERT_EQ(blocks.size(), 1u) << c.line << " " << pixels << " " << theme.name;
        EXPECT_EQ(!blocks[0].bullet.isNull(), c.bullet) << c.line << " " << pixels << " " << theme.name;
        if (c.bullet) {
          // The words are read without it: the line starts after the bullet.
          EXPECT_GT(blocks[0].source.left(), blocks[0].bullet.right() + 1) << c.line << " " << pixels;
        }
      }
    }
  }
}

// The reading of a bulleted line starts with the bullet, one space before the words, and its box
// takes the bullet in.
TEST(ToolkitText, ABulletedLineIsReadWithItsBullet) {
  TesseractTextRecognitionEngine engine;
  const QImage image = labelLines({QStringLiteral("\u2022 Keep at least 2 GB free"), QStringLiteral("\u2022 Attachments")},
                                  13, kThemes[0]);
  const auto lines = engine.recognize(image, {QStringLiteral("en-US")});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, QStringLiteral("\u2022 Keep at least 2 GB free"));
  EXPECT_EQ(lines[1].text, QStringLiteral("\u2022 Attachments"));
  EXPECT_LT(lines[0].boundingBox.left() * image.width(), 9);  // the bullet's ink starts at 5 or 6, the words at 12
}
