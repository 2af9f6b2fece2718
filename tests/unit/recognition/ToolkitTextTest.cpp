// Text as toolkits draw it in their widgets: list bullets, focused entries and table rows.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <functional>

#include "core/TextRecognizer.h"
#include "screentext/ScreenTextPreparation.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"
#include "DrawnText.h"

using namespace vm;

namespace {

using recognition_test::sans;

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

// A label and a focused entry beside it, as GTK draws them: the entry's field in a colour of its
// own inside a rounded focus ring two pixels wide (taller than the text, too long for its top and
// bottom to be anything but rules), its text, and the caret right after the last letter, a
// one-pixel bar from the top of the line to below its descenders.
struct FocusedEntry {
  QString label, value;
  int pixels;
  const Theme& theme;
  QColor field;

  QImage draw(bool withValue = true, bool withCaret = true) const {
    QImage image(360, 42, QImage::Format_RGB32);
    image.fill(theme.ground);
    QPainter p(&image);
    p.setFont(sans(pixels));
    const QFontMetrics metrics(sans(pixels));
    const int baseline = 21 + metrics.ascent() / 2;
    p.setPen(theme.text);
    p.drawText(QPoint(4, baseline), label);
    const int left = fieldLeft();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x35, 0x84, 0xe4), 2));
    p.setBrush(field);
    p.drawRoundedRect(QRectF(left + 1, 5, std::max(150, metrics.horizontalAdvance(value) + 40), 33), 5, 5);
    p.setPen(theme.text);
    const int textLeft = left + 8;
    // Laid out at a fraction of a pixel, as toolkits place text: the first letter's left edge is an
    // antialiased column.
    if (withValue) p.drawText(QPointF(textLeft + 0.4, baseline), value);
    const int caret = textLeft + metrics.horizontalAdvance(value);
    if (withCaret) p.fillRect(QRect(caret, baseline - metrics.ascent(), 1, metrics.height()), theme.text);
    return image;
  }

  int fieldLeft() const { return 10 + QFontMetrics(sans(pixels)).horizontalAdvance(label); }

  // The ink of the entry's text: where it stands out from the field drawn without it.
  QRect textInk() const {
    const QImage with = draw(true, false), without = draw(false, false);
    QRect ink;
    for (int y = 0; y < with.height(); ++y) {
      for (int x = 0; x < with.width(); ++x) {
        const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        if (d > 40) ink |= QRect(x, y, 1, 1);
      }
    }
    return ink;
  }
};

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

// A bullet drawn off the pixel grid fills one corner of its few pixels more than the others: it is
// still round. A small square fills every corner and is no bullet.
TEST(ToolkitText, ABulletOffThePixelGridIsFound) {
  const struct {
    const char* sign;
    bool bullet;
  } cases[] = {{"\u2022", true}, {"\u25aa", false}};
  for (const Theme& theme : kThemes) {
    for (const int pixels : {10, 11, 12, 13}) {
      for (const double dx : {0.0, 0.25, 0.5, 0.75}) {
        for (const double dy : {0.0}) {
          for (const auto& c : cases) {
            QImage image(300, pixels * 3, QImage::Format_RGB32);
            image.fill(theme.ground);
            {
              QPainter p(&image);
              p.setFont(sans(pixels));
              p.setPen(theme.text);
              const QString sign = QString::fromUtf8(c.sign);
              p.drawText(QPointF(4 + dx, pixels * 2 + dy), sign);
              const int words = 4 + QFontMetrics(sans(pixels)).horizontalAdvance(sign + QLatin1Char(' ')) + 1;
              p.drawText(QPoint(words, pixels * 2), QStringLiteral("Fill in all fields"));
            }
            const auto blocks = ScreenTextPreparation().prepare(image);
            ASSERT_EQ(blocks.size(), 1u) << c.sign << " " << pixels << " " << dx << "," << dy << " " << theme.name;
            EXPECT_EQ(!blocks[0].bullet.isNull(), c.bullet)
                << c.sign << " " << pixels << " px, " << dx << "," << dy << " off, " << theme.name;
          }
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

// A focused entry's ring and caret are no text: the entry's text is found as a line without them
// (at 10 px the ring's side took the whole text in as a small mark beside something tall, and it
// was lost; at 13 px the caret stayed as "|" or "l"), at every size and on both themes.
TEST(ToolkitText, AFocusedEntryIsFoundWithoutItsRingAndCaret) {
  for (const Theme& theme : kThemes) {
    const QColor field = theme.ground.lightness() > 128 ? QColor(Qt::white) : QColor(0x2d, 0x2d, 0x2d);
    for (const int pixels : {10, 12, 13, 15}) {
      for (const char* value : {"printer-2nd-floor", "Maria Lopez", "backup_2025-11-03.tar"}) {
        const FocusedEntry entry{QStringLiteral("Queue name:"), QString::fromUtf8(value), pixels, theme, field};
        const QRect text = entry.textInk();
        const auto found = ScreenTextPreparation::locateLines(entry.draw());
        ASSERT_FALSE(found.empty()) << value << " " << pixels << " " << theme.name;
        const QRect& last = found.back();
        // (The caret covers the antialiased edge of the last letter.)
        EXPECT_TRUE(last.contains(text.adjusted(0, 0, -1, 0))) << value << " " << pixels << " " << theme.name;
        // Neither the ring above and below the text nor the caret after it.
        EXPECT_GE(last.top(), 7) << value << " " << pixels << " " << theme.name;
        EXPECT_LE(last.bottom(), 35) << value << " " << pixels << " " << theme.name;
        EXPECT_LE(last.right(), text.right() + 1) << value << " " << pixels << " " << theme.name;
        // On a field of a colour of its own (light: white on light grey), the text is a line apart
        // from its label, also where an antialiased column stands right before its first letter.
        if (theme.ground.lightness() > 128) {
          EXPECT_GT(last.left(), entry.fieldLeft()) << value << " " << pixels;
        }
      }
    }
  }
}

// Read, the entry says what its label and its text say, without a "[" or "|" of the ring or caret.
TEST(ToolkitText, AFocusedEntryIsReadAsItsLabelAndText) {
  TesseractTextRecognitionEngine engine;
  for (const int pixels : {10, 13}) {
    const FocusedEntry entry{QStringLiteral("Full name:"), QStringLiteral("Maria Lopez"), pixels, kThemes[0], Qt::white};
    QStringList read;
    for (const auto& line : engine.recognize(entry.draw(), {QStringLiteral("en-US")})) read.append(line.text);
    EXPECT_EQ(read.join(QLatin1Char(' ')), QStringLiteral("Full name: Maria Lopez")) << pixels;
  }
}

// A label on the window's ground and, a few pixels on, an entry's text on the field's own ground:
// two lines, each read on its own ground, also where a faint antialiased column stands right before
// the text's first letter and the text's part was cut down to its ink (a caret peeled off its end).
TEST(ToolkitText, AnEntrysTextIsALineApartFromItsLabelOnAnotherGround) {
  for (const int pixels : {10, 12, 13}) {
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(kThemes[0].ground);
    QPainter p(&image);
    p.setFont(sans(pixels));
    const QFontMetrics metrics(sans(pixels));
    p.setPen(kThemes[0].text);
    p.drawText(QPoint(4, 24), QStringLiteral("Queue name:"));
    const int field = 4 + metrics.horizontalAdvance(QStringLiteral("Queue name:")) + 4;
    p.fillRect(QRect(field, 0, 300 - field, 40), Qt::white);
    const int textLeft = field + 6;
    p.drawText(QPoint(textLeft, 24), QStringLiteral("printer-2nd-floor"));
    const QRect ink = metrics.tightBoundingRect(QStringLiteral("printer-2nd-floor")).translated(textLeft, 24);
    p.fillRect(QRect(textLeft - 1, 24 - metrics.xHeight(), 1, metrics.xHeight()), QColor(0xee, 0xee, 0xee));
    p.fillRect(QRect(textLeft + metrics.horizontalAdvance(QStringLiteral("printer-2nd-floor")), 24 - metrics.ascent(), 1,
                     metrics.height()),
               kThemes[0].text);
    p.end();
    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), 2u) << pixels;
    EXPECT_LT(lines[0].right(), field) << pixels;
    EXPECT_GE(lines[1].left(), field) << pixels;
    EXPECT_LE(lines[1].left(), ink.left() + 1) << pixels;
  }
}

namespace {

// A tree view's rows at `pixels` px: a header with a rule between its cells, then rows, the second
// one selected (white on blue). Cells start at the columns' left edges, however long the cell
// before is, so that some cells stand close enough to their neighbour to look like one more word.
QImage treeView(const std::vector<QStringList>& rows, int pixels, const Theme& theme) {
  const int columns[] = {5, 138, 188};
  const int rowHeight = pixels * 3 / 2 + 6;
  QImage image(280, 8 + int(rows.size()) * rowHeight, QImage::Format_RGB32);
  image.fill(theme.ground);
  QPainter p(&image);
  p.setFont(sans(pixels));
  for (size_t r = 0; r < rows.size(); ++r) {
    const int top = 4 + int(r) * rowHeight;
    QColor ink = theme.text;
    if (r == 2) {
      p.fillRect(QRect(0, top, image.width(), rowHeight), QColor(0x35, 0x84, 0xe4));
      ink = Qt::white;
    }
    if (r == 0) {
      for (size_t c = 1; c < 3; ++c) p.fillRect(QRect(columns[c] - 4, top + 2, 1, rowHeight - 4), QColor(0xd0, 0xd0, 0xd0));
    }
    p.setPen(ink);
    for (qsizetype c = 0; c < rows[r].size(); ++c) p.drawText(QPoint(columns[c], top + rowHeight / 2 + pixels / 3), rows[r][c]);
  }
  return image;
}

}  // namespace

// A table's row is one line of text, its cells joined by one space, whether a cell stands close
// enough to the one before to be grouped with it or as far as the next column (the row was read as
// "Review pull request Ana | Today"): on the header with its rules, on plain rows and on the
// selected one.
TEST(ToolkitText, ATableRowIsReadAsOneLine) {
  const std::vector<QStringList> rows = {{"Task", "Owner", "Due"},
                                         {"Review pull request", "Ana", "Today"},
                                         {"Update the readme", "Ben", "Friday"},
                                         {"Fix the login", "Chen", "Monday"}};
  TesseractTextRecognitionEngine engine;
  for (const Theme& theme : kThemes) {
    QStringList read;
    for (const auto& line : engine.recognize(treeView(rows, 13, theme), {QStringLiteral("en-US")})) read.append(line.text);
    QStringList want;
    for (const QStringList& row : rows) want.append(row.join(QLatin1Char(' ')));
    EXPECT_EQ(read.join(QLatin1Char('\n')), want.join(QLatin1Char('\n'))) << theme.name;
  }
}

// What stays apart on one row: labels each in a button of its own (a border beside each, whatever
// the faces' colour), text on another ground, and text of another size or on another baseline.
TEST(ToolkitText, WidgetsSideBySideStayApart) {
  const struct {
    const char* name;
    std::function<void(QPainter&)> draw;
  } cases[] = {
      {"buttons",
       [](QPainter& p) {
         for (const int left : {10, 100}) {
           p.setPen(QColor(0xc0, 0xbd, 0xba));
           p.setBrush(QColor(0xf6, 0xf5, 0xf4));
           p.drawRect(QRect(left, 6, 80, 28));
         }
         p.setPen(QColor(0x2e, 0x34, 0x36));
         p.drawText(QPoint(28, 25), QStringLiteral("Cancel"));
         p.drawText(QPoint(122, 25), QStringLiteral("Apply"));
       }},
      {"another ground",
       [](QPainter& p) {
         p.fillRect(QRect(90, 0, 200, 40), Qt::white);
         p.setPen(QColor(0x2e, 0x34, 0x36));
         p.drawText(QPoint(10, 25), QStringLiteral("Owner"));
         p.drawText(QPoint(100, 25), QStringLiteral("Today"));
       }},
      {"another size",
       [](QPainter& p) {
         p.setPen(QColor(0x2e, 0x34, 0x36));
         p.drawText(QPoint(10, 25), QStringLiteral("Owner"));
         p.setFont(sans(22));
         p.drawText(QPoint(100, 25), QStringLiteral("Today"));
       }},
      {"raised",
       [](QPainter& p) {
         p.setPen(QColor(0x2e, 0x34, 0x36));
         p.drawText(QPoint(10, 25), QStringLiteral("Owner"));
         p.drawText(QPoint(100, 20), QStringLiteral("Today"));
       }},
  };
  for (const auto& c : cases) {
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(kThemes[0].ground);
    QPainter p(&image);
    p.setFont(sans(13));
    c.draw(p);
    p.end();
    const auto blocks = ScreenTextPreparation().prepare(image);
    ASSERT_EQ(blocks.size(), 2u) << c.name;
    EXPECT_FALSE(blocks[1].continuesRow) << c.name;
  }
}

// GTK's buttons shade their faces from top to bottom so gently that top and bottom look alike, yet
// every row has a shade of its own: in a word of stems ("Kill") the text's colour is then the most
// common one. Each label is still a line, with all its letters.
TEST(ToolkitText, LabelsOfStemsOnGentlyShadedButtonsAreFound) {
  for (const int pixels : {11, 12}) {
    for (const char* label : {"Kill", "Still", "Fill all"}) {
      QImage image(200, 40, QImage::Format_RGB32);
      image.fill(kThemes[0].ground);
      QPainter p(&image);
      const QRect face(40, 6, 70, 28);
      p.setPen(QColor(0xcd, 0xc7, 0xc2));
      p.drawRect(face);
      for (int y = face.top() + 1; y < face.bottom(); ++y) {
        const int shade = 0xf6 - (y - face.top()) / 3;
        p.fillRect(QRect(face.left() + 1, y, face.width() - 1, 1), QColor(shade, shade - 1, shade - 2));
      }
      // Hinted as GTK draws it: whole pixels of the text's colour in every stem.
      QFont font = sans(pixels);
      font.setStyleStrategy(QFont::NoAntialias);
      p.setFont(font);
      p.setPen(kThemes[0].text);
      const QPoint baseline(62, 20 + QFontMetrics(font).ascent() / 2);
      p.drawText(baseline, QString::fromLatin1(label));
      p.end();
      const QRect ink = QFontMetrics(font).tightBoundingRect(QString::fromLatin1(label)).translated(baseline);
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << label << " " << pixels;
      EXPECT_TRUE(lines[0].contains(ink.adjusted(1, 1, -1, -1))) << label << " " << pixels;
    }
  }
}

// A bold "B" at a line's start looks like a closed square outline at 13 px (its bowls fill out to
// a straight right side), the shape of a check box drawn into the first letter; the bar right
// across its middle makes it a letter, and the title keeps it ("Backup Schedule" read "ackup").
TEST(ToolkitText, ABoldTitleKeepsItsFirstLetter) {
  for (const int pixels : {11, 12, 13, 14, 15}) {
    // Set at fractions of a pixel, as a centred title is.
    for (const double offset : {0.0, 0.5, 0.75}) {
      QImage image(240, 30, QImage::Format_RGB32);
      image.fill(QColor(0xdf, 0xdc, 0xd9));
      QPainter p(&image);
      QFont bold = sans(pixels);
      bold.setBold(true);
      p.setFont(bold);
      p.setPen(QColor(0x2e, 0x34, 0x36));
      p.drawText(QPointF(10 + offset, 20), QStringLiteral("Backup Schedule"));
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << pixels << " " << offset;
      EXPECT_LE(lines[0].left(), 12) << pixels << " " << offset;
    }
  }
}

// A round "0" starting a cell antialiased at 11-13 px has faint but inked corners: its waist makes
// a closed square outline like a check box's, with its arcs going on above and below it. The
// cell keeps its first digit (a price "0.99" read ".99", a count "0" dropped before its unit).
TEST(ToolkitText, ARoundFirstDigitIsNoCheckBox) {
  const Theme cell{"sheet", QColor(0xdc, 0xd4, 0xbe), QColor(0x10, 0x10, 0x10)};
  for (const QString& text : {QStringLiteral("0.99"), QStringLiteral("0 failed"), QStringLiteral("Order 00417")}) {
    for (const Theme& theme : {kThemes[0], kThemes[1], cell}) {
      for (const int pixels : {11, 12, 13, 14}) {
        for (const double offset : {0.0, 0.25, 0.5}) {
          QImage image(200, 30, QImage::Format_RGB32);
          image.fill(theme.ground);
          QPainter p(&image);
          p.setFont(sans(pixels));
          p.setPen(theme.text);
          p.drawText(QPointF(10 + offset, 20), text);
          p.end();
          const auto lines = ScreenTextPreparation::locateLines(image);
          const QString where = text + " " + theme.name + " " + QString::number(pixels) + " " + QString::number(offset);
          ASSERT_EQ(lines.size(), 1u) << where.toStdString();
          EXPECT_LE(lines[0].left(), 12) << where.toStdString();
        }
      }
    }
  }
}

// A header bar: a bold title over a subtitle, and at its right the window's buttons drawn as
// symbolic icons without frames: minimise ("_" low in its square), maximise (an empty square) and
// close (a cross). The square is window chrome, and so are the shapes of its size beside it on its
// row; neither "_" nor "x" is read as text ("Account Details | x"). A word beside the title
// stays.
TEST(ToolkitText, AHeaderBarsWindowButtonsAreNoText) {
  for (const Theme& theme : kThemes) {
    for (const int pixels : {10, 13, 15}) {
      QImage image(410, 46, QImage::Format_RGB32);
      image.fill(theme.ground);
      QPainter p(&image);
      QFont bold = sans(pixels);
      bold.setBold(true);
      p.setFont(bold);
      p.setPen(theme.text);
      p.drawText(QPoint(40, 20), QStringLiteral("Account Details"));
      p.setFont(sans(pixels));
      p.drawText(QPoint(30, 36), QStringLiteral("maria.lopez@example.org"));
      p.fillRect(QRect(300, 25, 9, 2), theme.text);  // minimise
      p.setPen(QPen(theme.text, 2));
      p.drawRect(QRect(341, 18, 8, 8));  // maximise
      p.setRenderHint(QPainter::Antialiasing);
      p.drawLine(QPointF(381, 18), QPointF(389, 26));  // close
      p.drawLine(QPointF(389, 18), QPointF(381, 26));
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 2u) << theme.name << " " << pixels;
      for (const QRect& line : lines) EXPECT_LT(line.right(), 280) << theme.name << " " << pixels;
    }
  }
}

// Real GTK windows (the window corpus's tuning half) whose lines the recognizer misreads on its own:
// two round digits that touch ("00") are as wide as a small button's rounded outline but stand on
// the baseline of the text beside them and are read as digits ("02:00", not "U2 UU"); an
// underscore it takes for a word space is restored ("HomeNet 5G"), and so is a word space it left
// out ("pullrequest").
TEST(ToolkitText, RealWindowsLinesAreReadAsShown) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"gtk-headerbar-08-light-13.png", "Last run: 2025-11-03 02:00"},
      {"gtk-tree-04-light-13.png", "HomeNet_5G Connected 92%"},
      {"gtk-tree-02-light-10.png", "Review pull request Ana Today"},
  };
  TesseractTextRecognitionEngine engine;
  for (const auto& c : cases) {
    const QImage window(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/window-text/") + QString::fromUtf8(c.file));
    ASSERT_FALSE(window.isNull()) << c.file;
    QStringList read;
    for (const auto& line : engine.recognize(window, {QStringLiteral("en-US")})) read.append(line.text);
    EXPECT_TRUE(read.contains(QString::fromUtf8(c.line)) ||
                std::any_of(read.begin(), read.end(), [&](const QString& l) { return l.endsWith(QLatin1String(c.line)); }))
        << c.file << ": " << read.join(QStringLiteral(" | ")).toStdString();
  }
}

// Rows of GTK tree views at 10 px (Cantarell, light and dark) whose last cell is a number and its
// unit: the recognizer reads it as one word ("9KB"), or reads each glyph surely and doubts both
// words for their space, so that the row is too unsure to be kept; the pixels show the space.
TEST(ToolkitText, ANumberAndItsUnitInARealRowAreTwoWords) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"gtk-10-tree-row-unit-light.png", "install.sh Script 9 KB"},
      {"gtk-10-tree-row-unit-dark.png", "Office-AP Up 7 ms"},
      {"gtk-10-tree-row-cell-unit-light.png", "readme.md Text 3 KB"},
      {"gtk-10-tree-row-cell-unit-dark.png", "cam_garage Idle 35 ms"},
  };
  TesseractTextRecognitionEngine engine;
  for (const auto& c : cases) {
    const QImage row(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/") + QString::fromUtf8(c.file));
    ASSERT_FALSE(row.isNull()) << c.file;
    QStringList read;
    for (const auto& line : engine.recognize(row, {QStringLiteral("en-US")})) {
      if (line.confidence >= TextRecognizer::minConfidence) read.append(line.text);
    }
    EXPECT_EQ(read.join(QStringLiteral(" | ")).toStdString(), c.line) << c.file;
  }
}

// A capital I at 10 px (Cantarell, a GTK tree view's row) is a bar as high as the capitals whose
// antialiased top leaves a pale pixel over it: no dot, so no "i" ("idle").
TEST(ToolkitText, ACapitalIWithAPaleTopIsNoI) {
  TesseractTextRecognitionEngine engine;
  const QImage row(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/gtk-10-tree-row-capital-i.png"));
  ASSERT_FALSE(row.isNull());
  QStringList read;
  for (const auto& line : engine.recognize(row, {QStringLiteral("en-US")})) read.append(line.text);
  EXPECT_EQ(read.join(QStringLiteral(" | ")).toStdString(), "cam_garage Idle 35 ms");
}

// An "r" and an "n" set tight at 10 px (GTK bullet lists, light and dark) make one mark of three
// stems the recognizer reads as an "m" ("Tum"); the r's arm stops short of the n's stem.
TEST(ToolkitText, AnRnSetTightIsNoM) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"gtk-10-bullet-turn-light.png", "\u2022 Turn the fan on before you start"},
      {"gtk-10-bullet-turn-dark.png", "\u2022 Turn off the power first"},
  };
  TesseractTextRecognitionEngine engine;
  for (const auto& c : cases) {
    const QImage row(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/") + QString::fromUtf8(c.file));
    ASSERT_FALSE(row.isNull()) << c.file;
    QStringList read;
    for (const auto& line : engine.recognize(row, {QStringLiteral("en-US")})) read.append(line.text);
    EXPECT_EQ(read.join(QStringLiteral(" | ")).toStdString(), c.line) << c.file;
  }
}
