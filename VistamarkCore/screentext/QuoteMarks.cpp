#include "screentext/QuoteMarks.h"

#include "screentext/LineLetters.h"
#include "screentext/LineMarks.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vm::screentext {
namespace {

// The straight mark a curly one stands for, and how many bars it has; none for other text.
struct Straight {
  QChar sign;
  int bars = 0;
};

Straight straightOf(const QString& text) {
  if (text.size() != 1) return {};
  switch (text.front().unicode()) {
    case 0x201C: case 0x201D: case 0x201E: return {QLatin1Char('"'), 2};
    case 0x2018: case 0x2019: case 0x201A: return {QLatin1Char('\''), 1};
    default: return {};
  }
}

// How many upright bars of even width the ink of `area` of `line` is (0 when it is none). Row by
// row, the ink (weighed by darkness, faint antialiased columns too) lies alike (in shape, where a
// mark off the pixel rows is darker in some rows than others): a hinted stem's rows match to a
// tenth of a pixel, while a turned comma's round end is heavier than its tail and
// the tail slants by a fifth of a pixel and more at every size. Bars are the runs of columns
// strongly inked across a row; two bars half a pixel off the grid each cover two columns at half
// strength and touch, one run of three columns or more.
int uprightBars(const QImage& line, const QRect& area) {
  const QRect box = area & line.rect();
  if (box.height() < 2 || box.width() < 1) return 0;
  std::vector<std::vector<int>> profile;
  std::vector<double> weight, centre;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const GreyRow row = greyRow(line, y);
    std::vector<int> dark;
    double sum = 0, moment = 0;
    for (int x = box.left(); x <= box.right(); ++x) {
      dark.push_back(255 - row[x]);
      sum += dark.back();
      moment += dark.back() * x;
    }
    profile.push_back(std::move(dark));
    weight.push_back(sum);
    centre.push_back(sum > 0 ? moment / sum : 0);
  }
  const double heaviest = *std::max_element(weight.begin(), weight.end());
  if (heaviest < 128) return 0;
  // The inked rows: one run, whose ends alone may fade; every row between carries the full stroke.
  size_t top = 0, bottom = weight.size();
  while (top < bottom && weight[top] < heaviest / 4) ++top;
  while (bottom > top && weight[bottom - 1] < heaviest / 4) --bottom;
  double lo = 1e9, hi = -1e9;
  int full = 0;
  const std::vector<int>* first = nullptr;
  double firstWeight = 0;
  for (size_t i = top; i < bottom; ++i) {
    if (weight[i] < heaviest * 0.75) {
      if (i != top && i + 1 != bottom) return 0;
      continue;
    }
    ++full;
    lo = std::min(lo, centre[i]);
    hi = std::max(hi, centre[i]);
    if (!first) {
      first = &profile[i];
      firstWeight = weight[i];
    }
    // Alike in darkness, or in shape where a mark off the pixel rows is darker in some of them.
    bool alike = true, sameShape = true;
    for (size_t x = 0; x < first->size(); ++x) {
      alike = alike && std::abs(profile[i][x] - (*first)[x]) <= 255 / 8;
      sameShape = sameShape && std::abs(profile[i][x] / weight[i] - (*first)[x] / firstWeight) <= 0.06;
    }
    if (!alike && !sameShape) return 0;
  }
  if (full < 2 || hi - lo > 0.08) return 0;
  const int strongest = *std::max_element(first->begin(), first->end());
  int bars = 0, run = 0;
  for (size_t x = 0; x <= first->size(); ++x) {
    if (x < first->size() && (*first)[x] * 10 >= strongest * 4) {
      ++run;
      continue;
    }
    if (run > 0) bars += run >= 3 ? 2 : 1;
    run = 0;
  }
  return bars;
}

// Whether `mark` is an upright bar of even width: row by row, its ink (weighed by darkness, over
// its columns and one either side, where antialiasing leaves the rest) is centred on one column
// and about as heavy. A turned comma's round end is heavier than its tail, and the tail slants.
bool uprightBar(const Mark& mark, const QImage& line) {
  const QRect box = mark.box;
  if (box.height() < 2 || box.height() < box.width()) return false;
  const int left = std::max(0, box.left() - 1), right = std::min(line.width() - 1, box.right() + 1);
  std::vector<double> weight, centre;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const GreyRow row = greyRow(line, y);
    double sum = 0, moment = 0;
    for (int x = left; x <= right; ++x) {
      const double dark = 255 - row[x];
      sum += dark;
      moment += dark * x;
    }
    weight.push_back(sum);
    centre.push_back(sum > 0 ? moment / sum : 0);
  }
  const double heaviest = *std::max_element(weight.begin(), weight.end());
  // The ends may fade into antialiasing; every row between them carries the full stroke, on one
  // column: a hinted stem's rows are alike to a tenth of a pixel, a turned comma's tail slants by
  // a fifth of a pixel and more at every size.
  double lo = 1e9, hi = -1e9;
  int full = 0;
  for (size_t i = 0; i < weight.size(); ++i) {
    if (weight[i] < heaviest * 0.75) {
      if (i != 0 && i + 1 != weight.size()) return false;
      continue;
    }
    ++full;
    lo = std::min(lo, centre[i]);
    hi = std::max(hi, centre[i]);
  }
  return full >= 2 && hi - lo <= 0.08;
}

// Whether the marks of `line` (`marks`) centred within `box` are `bars` upright bars.
bool straightMarks(const std::vector<Mark>& marks, const QImage& line, const QRectF& box, int bars) {
  const QRectF around = box.adjusted(-1, -1, 1, 1);
  int found = 0;
  for (const Mark& m : marks) {
    const QRectF b(m.box);
    if (!around.contains(b.center())) continue;
    if (!uprightBar(m, line)) return false;
    ++found;
  }
  return found == bars;
}

// The columns of a quotation mark whose box also holds a neighbour, over the box's rows and one
// more above and below: from two pixels either side of `box`, without side columns that are blank,
// that hold ink as low as the middle of the small letters (a letter: a mark's tail stops short of
// it), or whose ink runs on out of the area in each of its rows (a capital's bar that touches the
// mark, "\"T"). Null when nothing is left.
QRect markColumns(const QImage& line, const QRect& box, int xHeightTop, int baseline) {
  const int letterMiddle = (xHeightTop + baseline + 1) / 2;
  QRect area(QPoint(std::max(0, box.left() - 2), std::max(0, box.top() - 1)),
             QPoint(std::min(line.width() - 1, box.right() + 2), std::min(line.height() - 1, box.bottom() + 1)));
  auto faint = [&](int x, int y) { return x >= 0 && x < line.width() && greyAt(line, x, y) < kFaintInk; };
  // A side column goes when it is blank, when it holds ink as low as the middle of the letters, or
  // when the column beyond it has ink in every row it has (a bar running on out of the area).
  auto sideGoes = [&](int x, int beyond) {
    bool inked = false, runsOn = true;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (!faint(x, y)) continue;
      inked = true;
      if (y >= letterMiddle) return true;
      runsOn = runsOn && faint(beyond, y);
    }
    return !inked || runsOn;
  };
  while (area.width() > 0 && sideGoes(area.left(), area.left() - 1)) area.setLeft(area.left() + 1);
  while (area.width() > 0 && sideGoes(area.right(), area.right() + 1)) area.setRight(area.right() - 1);
  return area.width() > 0 ? area : QRect();
}

}  // namespace

bool hasCurlyQuote(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return straightOf(QString(c)).bars > 0; });
}

void straightenQuotes(std::vector<ScreenTextCorrection::Word>& words, const QImage& line) {
  if (line.isNull() || line.format() != QImage::Format_Grayscale8) return;
  bool any = false;
  for (const auto& word : words) any = any || hasCurlyQuote(word.text);
  if (!any) return;
  const LineLetters letters(line);
  const std::vector<Mark>& marks = letters.marks();
  for (auto& word : words) {
    if (!hasCurlyQuote(word.text)) continue;
    // The word is respelled from its symbols only where they spell it as read.
    if (word.symbols.empty() || word.spelled() != word.text) continue;
    QString text;
    for (auto& symbol : word.symbols) {
      const Straight straight = straightOf(symbol.text);
      if (straight.bars == 0) {
        text += symbol.text;
        continue;
      }
      // Bars too faint or too close to be marks of their own are counted in the ink of the box;
      // where the box holds more than the bars (a neighbour's edge), its marks are counted.
      const int inBox = uprightBars(line, symbol.box.toAlignedRect().adjusted(0, -1, 0, 1));
      // Or a neighbour touches the mark or reaches into its box: the mark's own columns are counted.
      const QRect own = markColumns(line, symbol.box.toAlignedRect(), letters.xHeightTop(), letters.baseline());
      if (inBox == straight.bars || (inBox == 0 && straightMarks(marks, line, symbol.box, straight.bars)) ||
          (!own.isNull() && uprightBars(line, own) == straight.bars)) {
        symbol.text = straight.sign;
      }
      text += symbol.text;
    }
    word.text = text;
  }
}

}  // namespace vm::screentext
