#pragma once
// Which pixels of a box stand out from its background.
#include "screentext/ScreenPixels.h"

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vm::screentext {

// The ink of `box`: which pixels stand out from `background`, row by row.
class Ink {
 public:
  Ink(const Pixels& px, const QRect& box, QRgb background) : box_(box), ink_(size_t(box.width()) * box.height()) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        ink_[index(x, y)] = channelDistance(px.at(x, y), background) > 2 * kEdgeContrast;
      }
    }
  }
  bool at(int x, int y) const { return box_.contains(x, y) && ink_[index(x, y)]; }
  // The pixels it knows, all inside the picture.
  const QRect& box() const { return box_; }
  // Pixels of ink in `r`.
  int count(const QRect& r) const {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += at(x, y);
    }
    return n;
  }
  // The box of the ink inside `r` (null when there is none).
  QRect bounds(const QRect& r) const {
    QRect b;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (at(x, y)) b |= QRect(x, y, 1, 1);
      }
    }
    return b;
  }
  // Whether the ink of `b` (its bounds) is an empty box with square corners: four whole sides and
  // nothing inside (a terminal's hollow cursor; "O" and "0" are round at their corners).
  bool emptyBox(const QRect& b) const {
    auto full = [&](const QRect& r) { return count(r) * 100 >= r.width() * r.height() * 95; };
    return b.width() >= 4 && b.height() >= 4 && full(QRect(b.left(), b.top(), b.width(), 1)) &&
           full(QRect(b.left(), b.bottom(), b.width(), 1)) && full(QRect(b.left(), b.top(), 1, b.height())) &&
           full(QRect(b.right(), b.top(), 1, b.height())) && count(b.adjusted(1, 1, -1, -1)) == 0;
  }
  // Whether `b` (a shape's bounds) has four straight sides: each side's middle (all but a fifth of
  // its length at either end) nearly all ink (a square's outline; "O" and "0" are round).
  bool straightSides(const QRect& b) const {
    auto side = [&](const QRect& r) { return count(r) * 100 >= r.width() * r.height() * 85; };
    const int t = std::max(1, b.height() / 5);
    return side(QRect(b.left() + t, b.top(), b.width() - 2 * t, 1)) && side(QRect(b.left() + t, b.bottom(), b.width() - 2 * t, 1)) &&
           side(QRect(b.left(), b.top() + t, 1, b.height() - 2 * t)) && side(QRect(b.right(), b.top() + t, 1, b.height() - 2 * t));
  }
  // The longest unbroken run of ink in column `x` between rows `top` and `bottom`; `end` gets
  // its last row.
  int columnRun(int x, int top, int bottom, int* end = nullptr) const {
    int best = 0, run = 0;
    for (int y = top; y <= bottom; ++y) {
      run = at(x, y) ? run + 1 : 0;
      if (run > best && end) *end = y;
      best = std::max(best, run);
    }
    return best;
  }
  // The longest unbroken run of ink in row `y` between columns `left` and `right`.
  int rowRun(int y, int left, int right) const {
    int best = 0, run = 0;
    for (int x = left; x <= right; ++x) {
      run = at(x, y) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  }

 private:
  size_t index(int x, int y) const { return size_t(y - box_.top()) * box_.width() + (x - box_.left()); }
  QRect box_;
  std::vector<uint8_t> ink_;
};

}  // namespace vm::screentext
