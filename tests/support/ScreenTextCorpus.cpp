#include "ScreenTextCorpus.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>

namespace glimmerpad_test {

QImage renderTextLine(const QFont& font, const QString& text, QColor background, QColor colour) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 24, metrics.height() + 16, QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(12, 8 + metrics.ascent(), text);
  return image;
}

namespace {

const QStringList kSentences = {
    QStringLiteral("Build failed: 3 errors in main.cpp line 42"),
    QStringLiteral("Saved 12 files to /home/ada/notes"),
    QStringLiteral("Connection refused on port 8080"),
    QStringLiteral("Select all messages from Marta"),
    QStringLiteral("Version 2.14.1 is ready to install"),
    QStringLiteral("Disk usage: 73% of 512 GB"),
    QStringLiteral("Open recent project settings"),
    QStringLiteral("Warning: battery low (9%)"),
    QStringLiteral("Search results for invoice 4217"),
    QStringLiteral("Last sync at 14:32 yesterday"),
};

// More lines drawn without antialiasing, with what hinting to whole pixels does to them: "rn"
// beside each other, "h" after a slash, capitals side by side, periods between digits.
const QStringList kHintedSentences = {
    QStringLiteral("Internal error in journal service"),
    QStringLiteral("Moved 8 photos to /home/hugo/shared"),
    QStringLiteral("BACKUP DRIVE: 128 GB FREE"),
    QStringLiteral("Release 4.10.2 built on 2026.03.05"),
};

struct Theme {
  const char* name;
  QColor background;
  QColor text;
};
const Theme kThemes[] = {
    {"light", QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x1f, 0x1f)},
    {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4)},
    {"grey", QColor(0xc8, 0xc8, 0xc8), QColor(0x00, 0x00, 0x00)},
};

QFont pixelFont(const QString& family, int pixels, bool antialiased) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

QImage renderLine(const QFont& font, const QString& text, const Theme& theme) {
  return renderTextLine(font, text, theme.background, theme.text);
}

void addPlainLines(std::vector<ScreenTextCase>& corpus) {
  int sentence = 0;
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"}) {
    for (int pixels = 9; pixels <= 16; ++pixels) {
      for (const Theme& theme : kThemes) {
        for (bool antialiased : {true, false}) {
          const QString text = kSentences[sentence++ % kSentences.size()];
          const QString name = QStringLiteral("%1 %2px %3%4")
                                   .arg(QLatin1String(family))
                                   .arg(pixels)
                                   .arg(QLatin1String(theme.name))
                                   .arg(antialiased ? "" : " aliased");
          corpus.push_back({name,
                            renderLine(pixelFont(QLatin1String(family), pixels, antialiased), text, theme),
                            {text},
                            pixels,
                            pixels < kExactFromPixelSize});
        }
      }
    }
  }
}

// The hinted sentences without antialiasing at every readable size, in both DejaVu faces and the
// X core fixed fonts of 12 px and above.
void addHintedLines(std::vector<ScreenTextCase>& corpus) {
  int sentence = 0, theme = 0;
  auto add = [&](const QString& name, const QFont& font, int pixels) {
    const QString text = kHintedSentences[sentence++ % kHintedSentences.size()];
    const Theme& t = kThemes[theme++ % std::size(kThemes)];
    const QString fullName = QStringLiteral("hinted %1 %2").arg(name, QLatin1String(t.name));
    corpus.push_back({fullName, renderLine(font, text, t), {text}, pixels, pixels < kExactFromPixelSize});
  };
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"}) {
    for (int pixels = kExactFromPixelSize; pixels <= 16; ++pixels) {
      for (int i = 0; i < 2; ++i) {
        add(QStringLiteral("%1 %2px").arg(QLatin1String(family)).arg(pixels),
            pixelFont(QLatin1String(family), pixels, false), pixels);
      }
    }
  }
  struct Fixed {
    const char* file;
    int pixels;
  } const fonts[] = {{"6x12", 12}, {"6x13", 13}, {"7x13", 13}, {"7x14", 14},
                     {"8x13", 13}, {"9x15", 15}, {"8x16", 16}};
  for (const Fixed& fixed : fonts) {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/X11/misc/%1.pcf.gz").arg(QLatin1String(fixed.file)));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
      for (int i = 0; i < 2; ++i) add(QStringLiteral("fixed %1").arg(QLatin1String(fixed.file)), pixelFont(families[0], fixed.pixels, false), fixed.pixels);
    }
    QFontDatabase::removeApplicationFont(id);
  }
}

// The X core fixed fonts (bitmaps from xfonts-base), each at its one size.
void addFixedFonts(std::vector<ScreenTextCase>& corpus) {
  struct Fixed {
    const char* file;
    int pixels;
  } const fonts[] = {{"6x9", 9},   {"6x10", 10}, {"6x12", 12}, {"6x13", 13}, {"7x13", 13},
                     {"7x14", 14}, {"8x13", 13}, {"9x15", 15}, {"8x16", 16}};
  int sentence = 3;
  for (const Fixed& fixed : fonts) {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/X11/misc/%1.pcf.gz").arg(QLatin1String(fixed.file)));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    for (const Theme& theme : kThemes) {
      const QString text = kSentences[sentence++ % kSentences.size()];
      const QString name = QStringLiteral("fixed %1 %2").arg(QLatin1String(fixed.file), QLatin1String(theme.name));
      corpus.push_back({name,
                        renderLine(pixelFont(families[0], fixed.pixels, false), text, theme),
                        {text},
                        fixed.pixels,
                        fixed.pixels < kExactFromPixelSize});
    }
    QFontDatabase::removeApplicationFont(id);
  }
}

// A small dialog of Qt widgets in the Fusion style: a label, a button, a check box, a line edit.
QImage renderWidgets(int pixels, bool dark) {
  static std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  QWidget panel;
  panel.setStyle(style.get());
  QPalette palette = style->standardPalette();
  if (dark) {
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    palette.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  }
  panel.setPalette(palette);
  panel.setFont(pixelFont(QStringLiteral("DejaVu Sans"), pixels, true));
  auto* layout = new QVBoxLayout(&panel);
  layout->addWidget(new QLabel(kSentences[0]));
  auto* button = new QPushButton(QStringLiteral("Open log"));
  layout->addWidget(button, 0, Qt::AlignLeft);
  layout->addWidget(new QCheckBox(QStringLiteral("Remember this choice")));
  layout->addWidget(new QLineEdit(QStringLiteral("notes/today.md")));
  const QList<QWidget*> children = panel.findChildren<QWidget*>();
  for (QWidget* child : children) {
    child->setStyle(style.get());
    child->setPalette(palette);
  }
  panel.adjustSize();
  return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void addWidgets(std::vector<ScreenTextCase>& corpus) {
  const QStringList lines = {kSentences[0], QStringLiteral("Open log"),
                             QStringLiteral("Remember this choice"), QStringLiteral("notes/today.md")};
  for (int pixels : {11, 13}) {
    for (bool dark : {false, true}) {
      corpus.push_back({QStringLiteral("widgets %1px %2").arg(pixels).arg(dark ? "dark" : "light"),
                        renderWidgets(pixels, dark), lines, pixels});
    }
  }
}

void addLayouts(std::vector<ScreenTextCase>& corpus) {
  const QFont sans = pixelFont(QStringLiteral("DejaVu Sans"), 12, true);
  const QFont sans13 = pixelFont(QStringLiteral("DejaVu Sans"), 13, true);
  const QFont mono = pixelFont(QStringLiteral("DejaVu Sans Mono"), 13, true);
  {
    // One line far down a large empty page.
    QImage image(1200, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(sans);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(830, 620, kSentences[9]);
    p.end();
    corpus.push_back({QStringLiteral("sparse line on an empty page"), image, {kSentences[9]}, 12});
  }
  {
    // A small light window inside a mostly dark region.
    QImage image(500, 300, QImage::Format_RGB32);
    image.fill(QColor(0x1b, 0x1b, 0x1b));
    QPainter p(&image);
    p.fillRect(QRect(40, 120, 420, 44), QColor(0xf2, 0xf2, 0xf2));
    p.setPen(QColor(0x8a, 0x8a, 0x8a));
    p.drawRect(QRect(40, 120, 419, 43));
    p.setFont(sans);
    p.setPen(Qt::black);
    p.drawText(QRect(52, 120, 400, 44), Qt::AlignVCenter | Qt::AlignLeft, kSentences[0]);
    p.end();
    corpus.push_back({QStringLiteral("small window in a dark region"), image, {kSentences[0]}, 12});
  }
  {
    // Light text in one corner of a large dark area (a terminal).
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x12, 0x12));
    QPainter p(&image);
    p.setFont(mono);
    p.setPen(QColor(0xbd, 0xbd, 0xbd));
    p.drawText(100, 520, kSentences[2]);
    p.end();
    corpus.push_back({QStringLiteral("sparse light text in a dark area"), image, {kSentences[2]}, 13});
  }
  {
    // A light panel beside a dark one, one line in each.
    QImage image(840, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(420, 0, 420, 80), QColor(0x25, 0x25, 0x26));
    p.setFont(sans13);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(16, 44, kSentences[4]);
    p.setPen(QColor(0xcc, 0xcc, 0xcc));
    p.drawText(436, 44, kSentences[5]);
    p.end();
    corpus.push_back({QStringLiteral("light and dark panels side by side"), image,
                      {kSentences[4], kSentences[5]}, 13});
  }
  {
    // A line beside a round warning icon.
    QImage image(340, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    drawWarningIcon(p, QPoint(10, 12));
    p.setFont(sans13);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(36, 25, kSentences[7]);
    p.end();
    corpus.push_back({QStringLiteral("line beside an icon"), image, {kSentences[7]}, 13});
  }
  {
    // A line in a bordered box whose frame nearly touches the capital letter.
    const QFontMetrics metrics(sans13);
    const QString text = kSentences[6];
    QImage image(metrics.horizontalAdvance(text) + 30, 44, QImage::Format_RGB32);
    image.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&image);
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.drawRect(QRect(8, 8, metrics.horizontalAdvance(text) + 6, 27));
    p.setFont(sans13);
    p.setPen(Qt::black);
    p.drawText(11, 8 + 14 + metrics.ascent() / 2, text);
    p.end();
    corpus.push_back({QStringLiteral("line in a tight border"), image, {text}, 13});
  }
  {
    // A list: one line per row, the selected row light on blue.
    QImage image(360, 110, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(0, 36, 360, 26), QColor(0x30, 0x72, 0xc6));
    p.setFont(sans13);
    const QStringList rows = {kSentences[1], kSentences[3], kSentences[8]};
    for (int i = 0; i < rows.size(); ++i) {
      p.setPen(i == 1 ? Qt::white : QColor(0x20, 0x20, 0x20));
      p.drawText(12, 28 + 26 * i, rows[i]);
    }
    p.end();
    corpus.push_back({QStringLiteral("list with a selected row"), image, rows, 13});
  }
}

}  // namespace

void drawWarningIcon(QPainter& painter, QPoint topLeft) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
  painter.drawEllipse(QRect(topLeft, QSize(16, 16)));
  painter.fillRect(QRect(topLeft + QPoint(7, 3), QSize(2, 7)), Qt::white);
  painter.fillRect(QRect(topLeft + QPoint(7, 11), QSize(2, 2)), Qt::white);
  painter.restore();
}

std::vector<ScreenTextCase> screenTextCorpus() {
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}) {
    QFontDatabase::addApplicationFont(QString::fromLatin1(path));
  }
  std::vector<ScreenTextCase> corpus;
  addPlainLines(corpus);
  addFixedFonts(corpus);
  addHintedLines(corpus);
  addWidgets(corpus);
  addLayouts(corpus);
  return corpus;
}

int editDistance(const QString& a, const QString& b) {
  std::vector<int> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
  for (size_t j = 0; j < previous.size(); ++j) previous[j] = int(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    current[0] = int(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const int substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[size_t(b.size())];
}

}  // namespace glimmerpad_test

namespace glimmerpad_test {

namespace {

// The crops listed in `folder`/cases.tsv: file, half, kind, pixel size, [pitch=...], lines.
std::vector<WidgetTextCase> cropsIn(const QString& folder) {
  QFile list(folder + QStringLiteral("cases.tsv"));
  std::vector<WidgetTextCase> corpus;
  if (!list.open(QIODevice::ReadOnly)) return corpus;
  for (const QByteArray& row : list.readAll().split('\n')) {
    const QStringList fields = QString::fromUtf8(row).split(QLatin1Char('\t'));
    if (fields.size() < 5) continue;
    WidgetTextCase c;
    c.name = fields[0];
    c.heldOut = fields[1] == QStringLiteral("held");
    c.kind = fields[2];
    c.pixelSize = fields[3].toInt();
    c.image = QImage(folder + c.name);
    qsizetype first = 4;
    if (fields[4].startsWith(QStringLiteral("pitch="))) {
      c.fixedPitch = fields[4] == QStringLiteral("pitch=fixed");
      ++first;
    }
    for (qsizetype i = first; i < fields.size(); ++i) c.lines.push_back(fields[i].split(QStringLiteral(" \u00a6 ")));
    if (!c.image.isNull()) corpus.push_back(std::move(c));
  }
  return corpus;
}

}  // namespace

std::vector<WidgetTextCase> widgetTextCorpus() {
  // Beside this file in the source tree: the tests and bench/ocr both build it from there.
  return cropsIn(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/widget-text/"));
}

std::vector<WidgetTextCase> terminalKindsCorpus() {
  return cropsIn(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/terminal-kinds/"));
}

std::vector<WidgetTextCase> appWindowsCorpus() {
  return cropsIn(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/app-windows/"));
}

std::vector<WidgetTextCase> windowTextCorpus() {
  // GLIMMERPAD_WINDOW_TEXT names another folder of the same layout (crops made with regenerate.py from
  // other texts, fonts or sizes), so that a rule can be judged on material it was not tuned on.
  QString folder = qEnvironmentVariable("GLIMMERPAD_WINDOW_TEXT");
  if (folder.isEmpty()) folder = QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/window-text");
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return cropsIn(folder);
}

WidgetTextScore scoreWidgetText(const WidgetTextCase& c, const QString& read) {
  QStringList readLines;
  for (const QString& line : read.split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) readLines.append(line.trimmed());
  }
  WidgetTextScore score;
  QStringList joined, split;
  for (const QStringList& parts : c.lines) {
    const QString whole = parts.join(QLatin1Char(' '));
    bool found = readLines.contains(whole);
    if (!found && parts.size() > 1) {
      found = std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return readLines.contains(p); });
    }
    if (found) {
      ++score.exactLines;
    } else {
      score.missing.append(whole);
    }
    joined.append(whole);
    split.append(parts);
    score.chars += int(whole.size());
  }
  const QString text = readLines.join(QLatin1Char('\n'));
  score.errors = std::min(editDistance(text, joined.join(QLatin1Char('\n'))),
                          editDistance(text, split.join(QLatin1Char('\n'))));
  return score;
}

QStringList linesWithEndWordsChanged(const WidgetTextCase& c, const QString& read) {
  QStringList readLines;
  for (const QString& line : read.split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) readLines.append(line.trimmed());
  }
  // The line read nearest to `line`, and whether it has the same first and last word.
  auto endsKept = [&](const QString& line, QString* nearest) {
    int best = INT_MAX;
    for (const QString& r : readLines) {
      const int d = editDistance(r, line);
      if (d < best) best = d, *nearest = r;
    }
    const QStringList want = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList got = nearest->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !got.isEmpty() && !want.isEmpty() && got.front() == want.front() && got.back() == want.back();
  };
  QStringList changed;
  for (const QStringList& parts : c.lines) {
    const QString whole = parts.join(QLatin1Char(' '));
    QString nearest;
    if (endsKept(whole, &nearest)) continue;
    // Parts read as lines of their own (a gutter's number apart from its code) keep theirs.
    QString ignored;
    if (parts.size() > 1 &&
        std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return endsKept(p, &ignored); })) {
      continue;
    }
    changed.append(QStringLiteral("%1 -> %2").arg(whole, nearest.isEmpty() ? QStringLiteral("(nothing)") : nearest));
  }
  return changed;
}

}  // namespace glimmerpad_test
