#pragma once
// Screen crops with known text, rendered here so that every machine sees the same pixels: plain
// lines in DejaVu Sans, DejaVu Sans Mono and the X core fixed fonts at 9-16 px in light, dark and
// grey themes, with and without antialiasing (more lines without it, with what hinting to whole
// pixels does to "rn", "/h", capitals side by side and periods); Qt widgets; sparse text in large
// empty and dark regions; text beside an icon and inside a border. Shared by the recognition tests and
// bench/ocr. Needs a QApplication (widgets are rendered) and fonts-dejavu-core and xfonts-base.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace glimmerpad_test {

struct ScreenTextCase {
  QString name;
  QImage image;
  QStringList lines;  // the text's lines in reading order
  int pixelSize = 0;  // the font's size in pixels
  // The hardest cases: text below 11 px. Read with a character error rate under 2 % over all of
  // them, not each exactly.
  bool hardest = false;
};

std::vector<ScreenTextCase> screenTextCorpus();

// One line of text as a crop around it, the way a person drags a region over a line.
QImage renderTextLine(const QFont& font, const QString& text, QColor background, QColor colour);

// A round red warning icon with a white mark, 16 px, as toolkits draw beside a message.
void drawWarningIcon(QPainter& painter, QPoint topLeft);

// Edit distance between two texts, in characters.
int editDistance(const QString& a, const QString& b);

// A crop of a real application's window (xterm, xmessage, Tk, Qt) with the known text of each of
// its lines, from tests/data/widget-text (regenerate.py there makes them again).
struct WidgetTextCase {
  QString name;
  QString kind;      // the kind of widget or window, for figures per kind
  bool heldOut = false;  // in the half kept out of tuning
  int pixelSize = 0;
  bool fixedPitch = false;  // text in a fixed-pitch font (a terminal, code)
  QImage image;
  // The lines in reading order. Widgets side by side on one row (a row of buttons, a table's
  // cells) are the parts of one entry: read as one line or as a line each, both are right.
  std::vector<QStringList> lines;
};

std::vector<WidgetTextCase> widgetTextCorpus();

// Crops of real windows of other kinds, from tests/data/window-text (regenerate.py there): GTK 3
// forms, dialogs and a code editor with a line-number gutter in Adwaita light and dark, a VTE
// terminal and urxvt, in twelve fonts at 10-18 px.
std::vector<WidgetTextCase> windowTextCorpus();

// xterm windows in fonts apart from the other corpora (tests/data/terminal-kinds): each font
// family is one kind, all of it tuned on or all of it held out.
std::vector<WidgetTextCase> terminalKindsCorpus();

// Whole windows of applications as a person sees them (tests/data/app-windows): each application
// (a toolkit's dialogs, a browser, an editor, a viewer, a spreadsheet) is one kind, all of it tuned
// on or all of it held out.
std::vector<WidgetTextCase> appWindowsCorpus();

// How a reading of a widget crop compares with its known lines.
struct WidgetTextScore {
  int exactLines = 0;  // expected lines found among the lines read
  int errors = 0;      // edit distance of the whole reading
  int chars = 0;       // characters expected
  QStringList missing; // expected lines not found, for reports
};
WidgetTextScore scoreWidgetText(const WidgetTextCase& c, const QString& read);

// The expected lines whose first or last word the nearest line read lost or changed, each as
// "expected -> read" (a line read exactly, or whose words changed only inside it, is not listed).
QStringList linesWithEndWordsChanged(const WidgetTextCase& c, const QString& read);

// Text of at least this size is read exactly.
constexpr int kExactFromPixelSize = 11;

}  // namespace glimmerpad_test
