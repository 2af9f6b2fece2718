#include "platform/tesseract/QuoteMarks.h"

#include "platform/tesseract/LineMarks.h"

#include <algorithm>
#include <cmath>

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

// Whether `mark` is an upright bar of even width: row by row, its ink (weighed by darkness, over
// its columns and one either side, where antialiasing leaves the rest) is centred on one column
// and about as heavy. A turned comma's round end is heavier than its tail, and the tail slants.
bool uprightBar(const Mark& mark, const QImage& line) {
  const QRect box = mark.box;
  if (box.height() < 2 || box.height() < box.width()) return false;
  const int left = std::max(0, box.left() - 1), right = std::min(line.width() - 1, box.right() + 1);
  std::vector<double> weight, centre;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const uchar* row = line.constScanLine(y);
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

// Whether the ink within `box` of `line` (its marks `marks`) is `bars` upright bars.
bool straightInk(const std::vector<Mark>& marks, const QImage& line, const QRectF& box, int bars) {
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

}  // namespace

bool hasCurlyQuote(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return straightOf(QString(c)).bars > 0; });
}

void straightenQuotes(std::vector<ScreenTextCorrection::Word>& words, const QImage& line) {
  if (line.isNull() || line.format() != QImage::Format_Grayscale8) return;
  bool any = false;
  for (const auto& word : words) any = any || hasCurlyQuote(word.text);
  if (!any) return;
  const std::vector<Mark> marks = marksOf(line);
  for (auto& word : words) {
    if (!hasCurlyQuote(word.text)) continue;
    // The word is respelled from its symbols only where they spell it as read.
    QString read, text;
    for (const auto& symbol : word.symbols) read += symbol.text;
    if (word.symbols.empty() || read != word.text) continue;
    for (auto& symbol : word.symbols) {
      const Straight straight = straightOf(symbol.text);
      if (straight.bars > 0 && straightInk(marks, line, symbol.box, straight.bars)) symbol.text = straight.sign;
      text += symbol.text;
    }
    word.text = text;
  }
}

}  // namespace vm::screentext
