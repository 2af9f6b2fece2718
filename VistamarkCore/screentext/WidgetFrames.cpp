#include "screentext/WidgetFrames.h"

#include "screentext/Ink.h"
#include "screentext/LineBackground.h"

#include <QPoint>

#include <algorithm>
#include <cstdint>

namespace vm::screentext {
namespace {

// The boxes of the ink inside `frame` when the part is an outline drawn around it (a button's
// rounded rectangle): ink met first from each side on nearly every row and column of its middle,
// within a few pixels of the box, none near its corners, and background just inside its top. The
// outline is peeled off (from each side, the first run of ink met on each row and column, no
// thicker than the outline) and what is left comes back one piece of touching ink at a time.
// Empty when the part is no such outline or holds nothing.
std::vector<QRect> insideOutline(const Pixels& px, const QRect& frame) {
  const QRgb background = backgroundOf(px, frame);
  const int w = frame.width(), h = frame.height(), x0 = frame.left(), y0 = frame.top();
  // As the part's edges were found: an outline may stand out little (black on a dark grey).
  std::vector<uint8_t> mask(size_t(w) * h, 0);
  for (int y = y0; y <= frame.bottom(); ++y) {
    for (int x = x0; x <= frame.right(); ++x) {
      mask[size_t(y - y0) * w + (x - x0)] = channelDistance(px.at(x, y), background) > kEdgeContrast;
    }
  }
  struct {
    const std::vector<uint8_t>& mask;
    const QRect& frame;
    bool at(int x, int y) const {
      return frame.contains(x, y) && mask[size_t(y - frame.top()) * frame.width() + (x - frame.left())];
    }
  } ink{mask, frame};
  constexpr int kReach = 3;
  int sides = 0, checked = 0, thickness = kReach;
  auto firstRun = [&](int x, int y, int dx, int dy, int steps, int* run) {
    int i = 0;
    while (i < steps && !ink.at(x + dx * i, y + dy * i)) ++i;
    int n = 0;
    while (i + n < steps && ink.at(x + dx * (i + n), y + dy * (i + n))) ++n;
    if (run) *run = n;
    return i;
  };
  // The words sit apart from the outline: below its top, a margin of background.
  int margins = 0;
  for (int x = x0 + w / 4; x <= frame.right() - w / 4; ++x) {
    int run = 0;
    const int first = firstRun(x, y0, 0, 1, h, &run);
    sides += first <= kReach;
    margins += !ink.at(x, y0 + first + run) && !ink.at(x, y0 + first + run + 1);
    thickness = std::min(thickness, std::max(1, run));
    sides += firstRun(x, frame.bottom(), 0, -1, h, nullptr) <= kReach;
    checked += 2;
  }
  for (int y = y0 + h / 4; y <= frame.bottom() - h / 4; ++y) {
    sides += firstRun(x0, y, 1, 0, w, nullptr) <= kReach;
    sides += firstRun(frame.right(), y, -1, 0, w, nullptr) <= kReach;
    checked += 2;
  }
  const int middle = frame.right() - w / 4 - (x0 + w / 4) + 1;
  if (checked == 0 || sides * 10 < checked * 9 || margins * 10 < middle * 9) return {};
  // Rounded well at all four corners, as a button is (a field's corners are square or nearly).
  const int depth = std::max(3, h / 5);
  for (const int x : {x0 + 1, frame.right() - 1}) {
    if (firstRun(x, y0, 0, 1, h, nullptr) < depth || firstRun(x, frame.bottom(), 0, -1, h, nullptr) < depth) return {};
  }
  std::vector<uint8_t> kept = mask;
  auto peel = [&](int x, int y, int dx, int dy, int steps) {
    int i = firstRun(x, y, dx, dy, steps, nullptr);
    for (int n = 0; n < thickness && i < steps && ink.at(x + dx * i, y + dy * i); ++n, ++i) {
      kept[size_t(y + dy * i - y0) * w + (x + dx * i - x0)] = 0;
    }
  };
  for (int x = x0; x <= frame.right(); ++x) peel(x, y0, 0, 1, h), peel(x, frame.bottom(), 0, -1, h);
  for (int y = y0; y <= frame.bottom(); ++y) peel(x0, y, 1, 0, w), peel(frame.right(), y, -1, 0, w);
  std::vector<QRect> pieces;
  for (int sy = 0; sy < h; ++sy) {
    for (int sx = 0; sx < w; ++sx) {
      if (!kept[size_t(sy) * w + sx]) continue;
      QRect box;
      int count = 0;
      std::vector<QPoint> stack{{sx, sy}};
      kept[size_t(sy) * w + sx] = 0;
      while (!stack.empty()) {
        const QPoint q = stack.back();
        stack.pop_back();
        box |= QRect(q.x() + x0, q.y() + y0, 1, 1);
        ++count;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = q.x() + dx, y = q.y() + dy;
            if (x < 0 || y < 0 || x >= w || y >= h || !kept[size_t(y) * w + x]) continue;
            kept[size_t(y) * w + x] = 0;
            stack.push_back({x, y});
          }
        }
      }
      // Specks left of the outline's corners are no letters.
      if (count >= 3) pieces.push_back(box.adjusted(0, 0, 1, 1));
    }
  }
  return pieces;
}

// Whether row `y` runs flat from `x0` to `x1` and stands out from the row on its `outward` side
// (-1 above, 1 below): the top or bottom edge of a frame.
bool isFrameEdgeRow(const Pixels& px, int y, int x0, int x1, int outward) {
  const int beside = y + outward;
  if (x1 - x0 < 4 || y < 0 || y >= px.height() || beside < 0 || beside >= px.height()) return false;
  const QRgb colour = px.at(x0, y);
  int flat = 0, apart = 0;
  for (int x = x0; x <= x1; ++x) {
    flat += channelDistance(px.at(x, y), colour) <= kFlatContrast;
    apart += channelDistance(px.at(x, y), px.at(x, beside)) > kEdgeContrast;
  }
  const int n = x1 - x0 + 1;
  return flat * 10 >= n * 9 && apart * 10 >= n * 9;
}

// Whether `left` and `right` are the two sides of one frame whose top and bottom edges ran between
// them (left out as rules): of the same rows, narrow, facing each other at least as far apart as
// they are tall, with a flat edge row across at the top and at the bottom.
bool areFrameSides(const Pixels& px, const QRect& left, const QRect& right) {
  if (std::abs(left.top() - right.top()) > 1 || std::abs(left.bottom() - right.bottom()) > 1) return false;
  const int h = std::min(left.height(), right.height());
  if (h < 16 || left.width() * 3 > h || right.width() * 3 > h) return false;
  const int x0 = left.right() + 1, x1 = right.left() - 1;
  if (x1 - x0 + 1 < h) return false;
  auto edgeNear = [&](int from, int step, int outward) {
    for (int i = 0; i < 3; ++i) {
      if (isFrameEdgeRow(px, from + i * step, x0, x1, outward)) return true;
    }
    return false;
  };
  const int top = std::max(left.top(), right.top()), bottom = std::min(left.bottom(), right.bottom());
  return edgeNear(top, 1, -1) && edgeNear(bottom, -1, 1);
}

// `parts` without the sides of frames whose top and bottom edges were left out as rules (a field,
// its focus ring): on their own they read as "[" and "|" beside the words, or take the words in
// as small marks beside something tall.
std::vector<QRect> withoutFrameSides(const Pixels& px, std::vector<QRect> parts) {
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  // Only tall, narrow parts can be sides (a screen of text has thousands of other parts).
  std::vector<size_t> tall;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].height() >= 16 && parts[i].width() * 3 <= parts[i].height()) tall.push_back(i);
  }
  std::vector<uint8_t> side(parts.size(), 0);
  for (size_t a = 0; a < tall.size(); ++a) {
    if (side[tall[a]]) continue;
    for (size_t b = a + 1; b < tall.size(); ++b) {
      if (!side[tall[b]] && areFrameSides(px, parts[tall[a]], parts[tall[b]])) {
        side[tall[a]] = side[tall[b]] = 1;
        break;
      }
    }
  }
  std::vector<QRect> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!side[i]) kept.push_back(parts[i]);
  }
  return kept;
}

// Whether the part `parts[i]` (sorted by left) stands in a line of text: beside it, no further
// than its height away, a part of its height on its baseline that is no outline itself (a digit
// beside "00", whose two round glyphs touch and look like a small button's rounded outline). A
// button is taller than the letters around it, and its neighbours of its height are buttons too.
bool standsInText(const Pixels& px, const std::vector<QRect>& parts, size_t i) {
  const QRect& p = parts[i];
  for (size_t j = 0; j < parts.size(); ++j) {
    const QRect& q = parts[j];
    if (j == i || p.contains(q) || q.contains(p)) continue;
    const int gap = std::max(q.left() - p.right(), p.left() - q.right()) - 1;
    if (gap < 0 || gap > p.height()) continue;
    if (std::abs(q.bottom() - p.bottom()) > 1 || std::abs(q.top() - p.top()) > 2) continue;
    if (q.width() * 2 >= q.height() * 3 && !insideOutline(px, q).empty()) continue;
    return true;
  }
  return false;
}

// Whether `part` has a side: a column at its left or right edge whose ink (as the part's edges
// were found: an outline may stand out little) runs down most of its height. Two rows of letters
// joined where a descender meets the row below hold glyphs inside their box as a frame does, but
// have no side.
bool hasSide(const Pixels& px, const QRect& part) {
  const QRgb background = backgroundOf(px, part);
  auto run = [&](int x) {
    int best = 0, length = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      length = channelDistance(px.at(x, y), background) > kEdgeContrast ? length + 1 : 0;
      best = std::max(best, length);
    }
    return best;
  };
  // A part is a pixel wider than its ink (see edgeGroups); a bevel or a shadow may stand outside
  // the side.
  for (int i = 0; i < 3 && i < part.width(); ++i) {
    if (run(part.left() + i) * 5 >= part.height() * 3 || run(part.right() - i) * 5 >= part.height() * 3) return true;
  }
  return false;
}

}  // namespace

std::vector<QRect> withoutFrames(const Pixels& px, std::vector<QRect> parts) {
  parts = withoutFrameSides(px, std::move(parts));
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) {
    return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
  });
  std::vector<uint8_t> frame(parts.size(), 0);
  std::vector<QRect> inside;
  for (size_t i = 0; i < parts.size(); ++i) {
    const QRect& p = parts[i];
    if (p.height() < 8 || p.width() < p.height()) continue;
    int held = 0, left = INT32_MAX, right = INT32_MIN;
    std::vector<QRect> heldParts;
    for (size_t j = i + 1; j < parts.size() && parts[j].left() <= p.right(); ++j) {
      if (!p.contains(parts[j], true)) continue;
      ++held;
      heldParts.push_back(parts[j]);
      left = std::min(left, parts[j].left());
      right = std::max(right, parts[j].right());
    }
    if (p.width() * 2 >= p.height() * 3 && !standsInText(px, parts, i)) {
      // A button's rounded outline: letters that touch it (or touch each other and it, as a
      // bitmap font's do) went into its part, and its corners reach in beside the words.
      // As with any frame, the words inside are together at least as wide as it is tall (a
      // switch's knob is not).
      const std::vector<QRect> pieces = insideOutline(px, p);
      QRect words;
      for (const QRect& piece : pieces) words |= piece;
      if (!words.isNull() && words.width() >= p.height()) {
        for (const QRect& piece : pieces) {
          if (std::none_of(heldParts.begin(), heldParts.end(), [&](const QRect& h) { return h.contains(piece); })) {
            inside.push_back(piece);
          }
        }
        frame[i] = 1;
        continue;
      }
    }
    if (held < 1 || right - left + 1 < p.height() || !hasSide(px, p)) continue;
    frame[i] = 1;
    // Words sit in the middle of their frame: as far from its right side as from its left.
    const QRect words(QPoint(left, p.top() + 2), QPoint(p.right() - (left - p.left()), p.bottom() - 2));
    if (!words.isValid()) continue;
    const Ink ink(px, words, backgroundOf(px, words));
    int loose = 0;  // ink of letters that went into the frame's part
    for (int y = words.top(); y <= words.bottom(); ++y) {
      for (int x = words.left(); x <= words.right(); ++x) {
        if (ink.at(x, y) && std::none_of(heldParts.begin(), heldParts.end(), [&](const QRect& h) { return h.contains(x, y); })) {
          ++loose;
        }
      }
    }
    const QRect b = ink.bounds(words);
    if (loose >= 4 && !b.isNull() && b.height() >= 3) inside.push_back(b.adjusted(0, 0, 1, 1));
  }
  std::vector<QRect> kept = std::move(inside);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!frame[i]) kept.push_back(parts[i]);
  }
  return kept;
}

}  // namespace vm::screentext
