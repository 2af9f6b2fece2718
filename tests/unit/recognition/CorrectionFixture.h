#pragma once
// A line drawn pixel by pixel and the words a recognizer read from it, for the tests of the
// correction of unsure words.
#include <QImage>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <vector>

#include "screentext/ScreenTextCorrection.h"

namespace correction_test {

using vm::ScreenTextCorrection;
using Word = ScreenTextCorrection::Word;
using Symbol = ScreenTextCorrection::Symbol;

inline constexpr double kUnsure = 80;
inline constexpr double kSure = 96;

inline ScreenTextCorrection::Dictionary dictionary(QSet<QString> words) {
  return [words](const QString& word) { return words.contains(word); };
}

// A line 16 px high drawn glyph by glyph: x-height letters are blocks from row 6 to the baseline
// (row 12), letters with an ascender reach row 2, capitals and digits row 3.
class Line {
 public:
  explicit Line(int width = 120) : image_(width, 16, QImage::Format_Grayscale8) { image_.fill(255); }

  // A glyph as a filled block from `top` to the baseline; returns its box.
  QRect block(int left, int width, int top = 6) { return ink(QRect(left, top, width, 13 - top)); }
  // A glyph from its pixels, given as rows of '#' (ink), '*' (ink of a lighter colour), '+' (faint
  // ink, as antialiasing leaves a thin stroke) and '.' from `top`.
  QRect pattern(int left, int top, std::initializer_list<const char*> rows) {
    QRect box;
    int y = top;
    for (const char* row : rows) {
      for (int x = 0; row[x]; ++x) {
        if (row[x] == '#') box |= ink(QRect(left + x, y, 1, 1));
        if (row[x] == '+') image_.scanLine(y)[left + x] = 160;
        if (row[x] == '*') box |= QRect(left + x, y, 1, 1), image_.scanLine(y)[left + x] = 90;
      }
      ++y;
    }
    return box;
  }
  const QImage& image() const { return image_; }

 private:
  QRect ink(const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) image_.scanLine(y)[x] = 0;
    }
    return r;
  }
  QImage image_;
};

inline Symbol symbol(const QString& text, const QRect& box, QStringList alternatives = {}) {
  return {text, QRectF(box), std::move(alternatives)};
}

inline Word word(const QString& text, double confidence, std::vector<Symbol> symbols) {
  Word w{text, confidence, QRectF(), std::move(symbols)};
  for (const Symbol& s : w.symbols) w.box |= s.box;
  return w;
}

inline QStringList texts(const std::vector<Word>& words) {
  QStringList result;
  for (const Word& w : words) result.append(w.text);
  return result;
}


}  // namespace correction_test
