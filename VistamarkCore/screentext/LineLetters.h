#pragma once
// The letters of one line of toolkit text as its pixels show them: marks grouped into glyphs, and
// the rows the letters fill (x-height, baseline), for checking a reading against the pixels.
#include "screentext/LineMarks.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <vector>

namespace vm::screentext {

class LineLetters {
 public:
  // A glyph: one mark, or marks one above the other (the dot of an i, a colon).
  using Glyph = ScreenTextCorrection::Glyph;

  // `line`: dark text on white (Grayscale8), at its own size.
  explicit LineLetters(const QImage& line);

  bool empty() const { return marks_.empty(); }
  const QImage& line() const { return line_; }
  const std::vector<Mark>& marks() const { return marks_; }
  int inkTop() const { return inkTop_; }
  int xHeightTop() const { return xHeightTop_; }
  int baseline() const { return baseline_; }
  // From the top of the capitals to the baseline.
  int capitals() const { return baseline_ - inkTop_ + 1; }

  // The glyphs whose middle lies in `box` (a pixel or two off), left to right; without flat bars
  // below the letters (underscores) when `letterMarksOnly`.
  std::vector<Glyph> glyphsIn(const QRectF& box, bool letterMarksOnly = false) const;
  // Whether a mark is a flat bar below the letters' bottom row.
  bool isLowBar(const Mark& mark) const {
    return mark.box.height() <= 3 && mark.box.width() > 2 * mark.box.height() && mark.box.top() >= baseline_;
  }
  // The columns between two glyphs, or -1 when they overlap.
  static int gap(const Glyph& left, const Glyph& right) { return right.box.left() - left.box.right() - 1; }

 private:
  QImage line_;
  std::vector<Mark> marks_;
  int inkTop_ = 0, inkBottom_ = -1, xHeightTop_ = 0, baseline_ = -1;
};

}  // namespace vm::screentext
