#include "platform/tesseract/ScreenTextPreparation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace vm {
namespace {

// Two neighbouring pixels this far apart in some channel are an edge (of text, or of anything).
constexpr int kEdgeContrast = 20;
// A flat row at least this long that differs from the row above or below is a border or a rule,
// not text: its edges are left out, so text next to a border is not taken for part of it.
constexpr int kRuleLength = 60;
// Steps along a rule may differ this much (antialiased or shaded borders).
constexpr int kFlatContrast = 8;
// Lines outside these heights are not text a person reads on screen (specks, pictures).
constexpr int kMinLineHeight = 5;
constexpr int kMaxLineHeight = 160;
// White margin around a line after scaling: the recognizer reads glyphs that touch the border
// of its image badly.
constexpr int kLineMargin = 10;
// Lines enlarged more than this are softened: their pixel steps would read as other letters.
constexpr double kSoftenFromScale = 1.5;
// A line whose text pixels lie this rarely between text and background colour is drawn in two
// colours (antialiased text has a third of its text pixels or more between the two).
constexpr double kTwoColourMixedShare = 0.08;

// Called for every pixel of a screen several times over: kept small enough to inline.
inline int channelDistance(QRgb a, QRgb b) {
  const int red = std::abs(qRed(a) - qRed(b)), green = std::abs(qGreen(a) - qGreen(b));
  return std::max(std::max(red, green), std::abs(qBlue(a) - qBlue(b)));
}

// RGB32 with transparency flattened onto white (transparent pixels must not read as black).
QImage opaqueRgb(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  QImage source = image;
  source.setDevicePixelRatio(1);
  painter.drawImage(0, 0, source);
  painter.end();
  return flat;
}

// Read-only pixel access to an RGB32 image (its rows found without a call: this is the inner
// loop of every step over a whole screen).
class Pixels {
 public:
  explicit Pixels(const QImage& image)
      : bits_(image.constBits()), stride_(image.bytesPerLine()), w_(image.width()), h_(image.height()) {}
  int width() const { return w_; }
  int height() const { return h_; }
  QRgb at(int x, int y) const { return reinterpret_cast<const QRgb*>(bits_ + stride_ * y)[x]; }

 private:
  const uchar* bits_;
  qsizetype stride_;
  int w_, h_;
};

// Pixels that differ from their right or lower neighbour, without the edges of long borders.
std::vector<uint8_t> textEdges(const Pixels& px) {
  const int w = px.width(), h = px.height();
  std::vector<uint8_t> edges(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = px.at(x, y);
      const bool right = x + 1 < w && channelDistance(p, px.at(x + 1, y)) > kEdgeContrast;
      const bool down = y + 1 < h && channelDistance(p, px.at(x, y + 1)) > kEdgeContrast;
      edges[size_t(y) * w + x] = right || down;
    }
  }
  auto clear = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) edges[size_t(y) * w + x] = 0;
  };
  // Horizontal rules: a run of flat pixels that differs from the row above or below.
  for (int y = 0; y < h; ++y) {
    int start = -1;
    for (int x = 0; x <= w; ++x) {
      bool onRule = false;
      if (x + 1 < w) {
        const QRgb p = px.at(x, y);
        onRule = channelDistance(p, px.at(x + 1, y)) <= kFlatContrast &&
                 ((y > 0 && channelDistance(p, px.at(x, y - 1)) > kEdgeContrast) ||
                  (y + 1 < h && channelDistance(p, px.at(x, y + 1)) > kEdgeContrast));
      }
      if (onRule && start < 0) start = x;
      if (!onRule && start >= 0) {
        if (x - start + 1 >= kRuleLength) {
          for (int i = start; i <= x; ++i) {
            clear(i, y - 1);
            clear(i, y);
          }
        }
        start = -1;
      }
    }
  }
  // Vertical rules, the same by columns.
  for (int x = 0; x < w; ++x) {
    int start = -1;
    for (int y = 0; y <= h; ++y) {
      bool onRule = false;
      if (y + 1 < h) {
        const QRgb p = px.at(x, y);
        onRule = channelDistance(p, px.at(x, y + 1)) <= kFlatContrast &&
                 ((x > 0 && channelDistance(p, px.at(x - 1, y)) > kEdgeContrast) ||
                  (x + 1 < w && channelDistance(p, px.at(x + 1, y)) > kEdgeContrast));
      }
      if (onRule && start < 0) start = y;
      if (!onRule && start >= 0) {
        // Upright strokes of large letters are as long as a short border: only one taller
        // than any text line is surely a border (shorter sides of widgets are told apart from
        // text when lines are grouped).
        if (y - start + 1 >= kMaxLineHeight) {
          for (int i = start; i <= y; ++i) {
            clear(x - 1, i);
            clear(x, i);
          }
        }
        start = -1;
      }
    }
  }
  return edges;
}

// Boxes of the 8-connected groups of edge pixels: letters, or letters that touch.
std::vector<QRect> edgeGroups(const std::vector<uint8_t>& edges, int w, int h) {
  struct Run {
    int y, x0, x1, group;
  };
  std::vector<Run> runs;
  std::vector<int> parent;
  auto find = [&](int g) {
    while (parent[g] != g) g = parent[g] = parent[parent[g]];
    return g;
  };
  size_t previousBegin = 0, previousEnd = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = edges.data() + size_t(y) * w;
    const size_t rowBegin = runs.size();
    for (int x = 0; x < w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < w && row[end + 1]) ++end;
      const int group = int(parent.size());
      parent.push_back(group);
      runs.push_back({y, x, end, group});
      // Join the runs of the row above that touch this one, diagonals included.
      for (size_t i = previousBegin; i < previousEnd; ++i) {
        if (runs[i].x1 >= x - 1 && runs[i].x0 <= end + 1) {
          const int a = find(runs[i].group), b = find(group);
          if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
      }
      x = end + 1;
    }
    previousBegin = rowBegin;
    previousEnd = runs.size();
  }
  std::unordered_map<int, QRect> boxes;
  for (const Run& run : runs) {
    QRect& box = boxes[find(run.group)];
    box |= QRect(run.x0, run.y, run.x1 - run.x0 + 1, 1);
  }
  std::vector<QRect> result;
  result.reserve(boxes.size());
  for (const auto& [group, box] : boxes) {
    // An edge pixel marks the first of two differing pixels: the group reaches one further.
    const QRect grown = box.adjusted(0, 0, 1, 1) & QRect(0, 0, w, h);
    if (grown.height() <= kMaxLineHeight) result.push_back(grown);
  }
  return result;
}

// A thin upright stroke: a widget's side, a separator, or a narrow letter (l, I, 1, |).
bool isBar(const QRect& part) {
  return part.width() <= 6 && part.height() >= 8 && part.height() >= 3 * part.width();
}

struct TextLine {
  QRect box;
  std::vector<QRect> parts;
  bool onlyBars = true;
  void add(const QRect& part) {
    box |= part;
    parts.push_back(part);
    onlyBars = onlyBars && isBar(part);
  }
};

int verticalOverlap(const QRect& a, const QRect& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
}

// Whether `part` continues `line` to its right: it sits on the same band, is of a similar size
// (or is small punctuation inside the band) and is no further than about a line height away.
// A thin upright stroke taller than the text beside it is a widget's side: it joins nothing and
// nothing joins it.
bool continues(const TextLine& line, const QRect& part) {
  const int lh = line.box.height(), ph = part.height();
  const int gap = part.left() - line.box.right() - 1;
  if (gap > std::max(lh, ph) * 6 / 5 + 2) return false;
  if (isBar(part) && ph * 20 > lh * 27) return false;
  if (line.onlyBars && lh * 20 > ph * 27) return false;
  if (ph * 5 < lh * 3) {  // small: a dot, comma, hyphen or accent inside the band
    const int centre = part.center().y();
    return centre >= line.box.top() - 1 && centre <= line.box.bottom() + 1;
  }
  if (std::max(lh, ph) * 5 > std::min(lh, ph) * 11) return false;
  return verticalOverlap(line.box, part) * 2 >= std::min(lh, ph);
}

std::vector<TextLine> groupLines(std::vector<QRect> parts) {
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) {
    return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
  });
  std::vector<TextLine> lines;
  for (const QRect& part : parts) {
    int best = -1, bestGap = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!continues(lines[i], part)) continue;
      const int gap = part.left() - lines[i].box.right();
      if (best < 0 || gap < bestGap) best = int(i), bestGap = gap;
    }
    if (best >= 0) {
      lines[size_t(best)].add(part);
    } else {
      TextLine line;
      line.add(part);
      lines.push_back(std::move(line));
    }
  }
  // Lines too small to read on their own (a leading dot, an accent) join the line whose band
  // holds them, when that is near.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].onlyBars ||
        (lines[i].box.height() >= kMinLineHeight && lines[i].box.width() >= 3)) {
      continue;
    }
    const QRect small = lines[i].box;
    for (size_t j = 0; j < lines.size(); ++j) {
      if (j == i || lines[j].box.height() < kMinLineHeight) continue;
      const QRect big = lines[j].box;
      const int gap = std::max(small.left() - big.right(), big.left() - small.right());
      if (verticalOverlap(big, small) > 0 && gap <= big.height()) {
        for (const QRect& p : lines[i].parts) lines[j].add(p);
        lines[i] = TextLine();
        break;
      }
    }
  }
  std::vector<TextLine> kept;
  for (auto& line : lines) {
    if (line.box.height() >= kMinLineHeight && line.box.width() >= 3 && !line.onlyBars) {
      kept.push_back(std::move(line));
    }
  }
  // Reading order: rows from the top, each row from the left. A line belongs to the row of the
  // line before it when its middle lies within that line's band.
  std::sort(kept.begin(), kept.end(),
            [](const TextLine& a, const TextLine& b) { return a.box.top() < b.box.top(); });
  std::vector<TextLine> ordered;
  for (size_t start = 0; start < kept.size();) {
    size_t end = start + 1;
    const QRect head = kept[start].box;
    while (end < kept.size() && kept[end].box.center().y() <= head.bottom()) ++end;
    std::sort(kept.begin() + long(start), kept.begin() + long(end),
              [](const TextLine& a, const TextLine& b) { return a.box.left() < b.box.left(); });
    for (size_t i = start; i < end; ++i) ordered.push_back(std::move(kept[i]));
    start = end;
  }
  return ordered;
}

// The most common colour of `pixels`; white when there are none.
QRgb commonColour(const std::vector<QRgb>& pixels) {
  std::unordered_map<QRgb, int> counts;
  QRgb best = qRgb(255, 255, 255);
  int bestCount = 0;
  for (QRgb p : pixels) {
    const int count = ++counts[p | 0xff000000u];
    if (count > bestCount) best = p | 0xff000000u, bestCount = count;
  }
  return best;
}

// The middle shade of a vertical gradient behind `box`, if there is one. A title bar's or a
// header's gradient spreads the background over many shades, so that its most common colour may be
// the text's: there the background is what lies beside the line, the same on both sides in each
// row, when that is what more of the box is than of the `common` colour.
std::optional<QRgb> gradientBehind(const Pixels& px, const QRect& box, QRgb common) {
  if (box.left() < 1 || box.right() + 1 >= px.width() || box.height() < 3 ||
      channelDistance(px.at(box.left() - 1, box.top()), px.at(box.left() - 1, box.bottom())) <= kFlatContrast / 2) {
    return std::nullopt;
  }
  int alike = 0, sameAsCommon = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const QRgb left = px.at(box.left() - 1, y), right = px.at(box.right() + 1, y);
    if (channelDistance(left, right) > kFlatContrast) return std::nullopt;
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb p = px.at(x, y);
      alike += channelDistance(p, left) <= kFlatContrast / 2;
      sameAsCommon += (p | 0xff000000u) == common;
    }
  }
  if (alike <= sameAsCommon) return std::nullopt;
  return px.at(box.left() - 1, (box.top() + box.bottom()) / 2) | 0xff000000u;
}

// The background of a line: its most common colour (text covers well under half of a line's box),
// or the middle shade of a gradient behind it.
QRgb backgroundOf(const Pixels& px, const QRect& box) {
  std::vector<QRgb> pixels;
  pixels.reserve(size_t(box.width()) * box.height());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) pixels.push_back(px.at(x, y));
  }
  const QRgb common = commonColour(pixels);
  return gradientBehind(px, box, common).value_or(common);
}

// Share of the pixels of `box` that stand out from `background`.
double inkCover(const Pixels& px, const QRect& box, QRgb background) {
  int ink = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (channelDistance(px.at(x, y), background) > 2 * kEdgeContrast) ++ink;
    }
  }
  return double(ink) / std::max(1, box.width() * box.height());
}

// Which pixels of `box` are a drop shadow: ink on the other side of the background from the text
// (darker behind light text, or a light emboss below dark text), lying one pixel down and right
// of text (or right below it: then most of it is down and right of text as well), which is how
// window managers and themes shadow their titles. Read with the letters, the shadow thickens them
// into other letters. Empty when the line has no such shadow.
std::vector<uint8_t> dropShadow(const Pixels& px, const QRect& box, QRgb background) {
  const int bgGrey = qGray(background);
  // -1: darker than the background, 1: lighter, 0: about the background.
  auto side = [&](int x, int y, int contrast) {
    const QRgb p = px.at(x, y);
    if (channelDistance(p, background) <= contrast) return 0;
    return qGray(p) < bgGrey ? -1 : 1;
  };
  int count[2] = {0, 0}, offset[2] = {0, 0};  // [0]: darker ink, [1]: lighter ink
  for (int y = box.top() + 1; y <= box.bottom(); ++y) {
    for (int x = box.left() + 1; x <= box.right(); ++x) {
      const int s = side(x, y, 2 * kEdgeContrast);
      if (s == 0) continue;
      const int i = s > 0;
      ++count[i];
      offset[i] += side(x - 1, y - 1, kEdgeContrast) == -s;
    }
  }
  // Nearly all of the shadow lies below and right of text; hardly any text lies so of shadow.
  int shadowSide = 0;
  for (int i : {0, 1}) {
    const int other = 1 - i;
    if (count[i] >= 8 && count[other] >= 8 && offset[i] * 10 >= count[i] * 6 &&
        offset[other] * 10 < count[other] * 3) {
      shadowSide = i ? 1 : -1;
    }
  }
  if (shadowSide == 0) return {};
  std::vector<uint8_t> shadow(size_t(box.width()) * box.height(), 0);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      shadow[size_t(y - box.top()) * box.width() + (x - box.left())] = side(x, y, kFlatContrast) == shadowSide;
    }
  }
  return shadow;
}

// Drops an icon at either end of a line: a solid, roughly square shape as tall as the text, set
// apart from the words. The recognizer would read it as a letter ("@ Warning"). A solid capital
// ("B") stands a pixel or two from the letter before it, and two capitals that touch ("MB") are
// far wider than tall.
void dropIcons(const Pixels& px, TextLine& line) {
  if (line.parts.size() < 2) return;
  const QRgb background = backgroundOf(px, line.box);
  // A title's drop shadow doubles the ink of its bold words: it is not counted.
  std::optional<std::vector<uint8_t>> shadow;
  auto cover = [&](const QRect& part) {
    if (!shadow) shadow = dropShadow(px, line.box, background);
    if (shadow->empty()) return inkCover(px, part, background);
    int ink = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      for (int x = part.left(); x <= part.right(); ++x) {
        ink += channelDistance(px.at(x, y), background) > 2 * kEdgeContrast &&
               !(*shadow)[size_t(y - line.box.top()) * line.box.width() + (x - line.box.left())];
      }
    }
    return double(ink) / std::max(1, part.width() * part.height());
  };
  // Parts in x order; an icon goes with the shapes drawn inside it.
  std::vector<QRect> parts = line.parts;
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  auto apart = [&](const QRect& part) {
    int gap = INT32_MAX;
    for (const QRect& p : parts) {
      if (part.contains(p) || p == part) continue;
      gap = std::min(gap, std::max(p.left() - part.right() - 1, part.left() - p.right() - 1));
    }
    return gap >= std::max(3, line.box.height() / 5);
  };
  auto isIcon = [&](const QRect& part) {
    return part.width() * 10 >= part.height() * 7 && part.width() * 10 <= part.height() * 14 &&
           part.height() * 10 >= line.box.height() * 6 && apart(part) && cover(part) > 0.5;
  };
  auto dropWithInside = [&](const QRect& icon) {
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [&](const QRect& p) { return icon.contains(p); }),
                parts.end());
  };
  if (isIcon(parts.back())) dropWithInside(parts.back());
  if (parts.size() > 1 && isIcon(parts.front())) dropWithInside(parts.front());
  if (parts.size() == line.parts.size()) return;
  TextLine kept;
  for (const QRect& part : parts) kept.add(part);
  line = std::move(kept);
}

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

 private:
  size_t index(int x, int y) const { return size_t(y - box_.top()) * box_.width() + (x - box_.left()); }
  QRect box_;
  std::vector<uint8_t> ink_;
};

// The band the letters of a line fill: from the top of its capitals and ascenders to its
// baseline, taken from the parts inside the line (its ends may be widget marks).
struct LetterBand {
  int top = 0, baseline = 0;
  int height() const { return baseline - top + 1; }
};

LetterBand letterBand(const Ink& ink, const std::vector<QRect>& parts, bool withEnds = false) {
  const bool skipEnds = parts.size() >= 4 && !withEnds;
  const size_t from = skipEnds ? 1 : 0, to = skipEnds ? parts.size() - 1 : parts.size();
  QRect inner;
  for (size_t i = from; i < to; ++i) inner |= parts[i];
  // The baseline is the lowest row still well filled with ink: below it only descenders reach.
  std::vector<int> rows(size_t(inner.height()), 0);
  for (size_t i = from; i < to; ++i) {
    const QRect& p = parts[i];
    for (int y = p.top(); y <= p.bottom(); ++y) {
      for (int x = p.left(); x <= p.right(); ++x) rows[size_t(y - inner.top())] += ink.at(x, y);
    }
  }
  const int most = *std::max_element(rows.begin(), rows.end());
  int baseline = inner.bottom(), top = inner.top();
  while (baseline > inner.top() && rows[size_t(baseline - inner.top())] * 100 < most * 35) --baseline;
  while (top < baseline && rows[size_t(top - inner.top())] == 0) ++top;
  return {top, baseline};
}

// Whether `part` is a block of letter height: a solid or stippled text cursor.
bool isCursorBlock(const Ink& ink, const QRect& part, const LetterBand& band) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.width() < std::max(4, b.height() * 4 / 10) || b.height() * 10 < band.height() * 7 ||
      b.width() > b.height() * 3 / 2) {
    return false;
  }
  const QRect inner = b.adjusted(1, 1, -1, -1);
  const int area = inner.width() * inner.height();
  if (area <= 0) return false;
  const int cover = ink.count(inner);
  if (cover * 100 >= area * 88) return true;
  // A stipple: neighbours across and down differ nearly everywhere.
  int changes = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y) {
    for (int x = inner.left(); x <= inner.right(); ++x) {
      changes += (ink.at(x, y) != ink.at(x + 1, y)) + (ink.at(x, y) != ink.at(x, y + 1));
    }
  }
  return changes * 10 >= area * 2 * 7;
}

// Whether `part`, at one end of a line and `gap` pixels from the next part, is a check box, a radio
// button or a hollow cursor: a square-ish shape about as tall as the letters, standing apart from
// them, filled with a colour of its own (the field colour toolkits give their indicators) or
// outlined on all four sides. Letters have the line's background inside them.
bool isIndicator(const Pixels& px, const Ink& ink, const QRect& part, const LetterBand& band, QRgb background,
                 int gap, const QRect& between) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.width() * 4 < b.height() * 3 || b.height() * 4 < b.width() * 3) return false;
  if (b.height() * 2 < band.height() || b.height() > 2 * band.height()) return false;
  if (gap < 2) return false;
  // A fill of one colour (antialiased letters have mixed tones inside, not one of their own):
  // inside the mark's outline, or around a mark drawn on a box whose own outline hardly shows.
  auto filled = [&](const QRect& area, int share, bool bounded) {
    std::vector<QRgb> own;
    int awayFromInk = 0;  // a fill spreads between strokes; a glyph's edge tones all touch its ink
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const int d = channelDistance(px.at(x, y), background);
        if (d <= kFlatContrast || d > 2 * kEdgeContrast) continue;
        own.push_back(px.at(x, y));
        awayFromInk += !ink.at(x - 1, y) && !ink.at(x + 1, y) && !ink.at(x, y - 1) && !ink.at(x, y + 1);
      }
    }
    if (int(own.size()) * 100 < area.width() * area.height() * share || awayFromInk * 4 < int(own.size())) return false;
    const QRgb fill = commonColour(own);
    const auto same = std::count_if(own.begin(), own.end(), [&](QRgb c) { return channelDistance(c, fill) <= kFlatContrast; });
    if (same * 10 < long(own.size()) * 7) return false;
    if (!bounded) return true;
    // The fill ends at the box: between it and the words lies another colour (a panel of another
    // colour than the line's, behind a word, goes on).
    int alike = 0;
    for (int y = between.top(); y <= between.bottom(); ++y) {
      for (int x = between.left(); x <= between.right(); ++x) alike += channelDistance(px.at(x, y), fill) <= kFlatContrast;
    }
    return alike * 2 < between.width() * between.height();
  };
  if (filled(b.adjusted(b.width() / 4, b.height() / 4, -b.width() / 4, -b.height() / 4), 30, false)) return true;
  const int margin = std::max(2, band.height() / 4);
  const QRect around = b.adjusted(-margin, -margin, margin, margin) & QRect(0, 0, px.width(), px.height());
  if (between.isValid() && filled(around, 35, true)) return true;
  if (gap < std::max(3, band.height() / 3)) return false;
  auto sideInk = [&](const QRect& side) { return ink.count(side) * 100 >= side.width() * side.height() * 85; };
  const int t = std::max(1, b.height() / 5);
  return sideInk(QRect(b.left() + t, b.top(), b.width() - 2 * t, 1)) &&
         sideInk(QRect(b.left() + t, b.bottom(), b.width() - 2 * t, 1)) &&
         sideInk(QRect(b.left(), b.top() + t, 1, b.height() - 2 * t)) &&
         sideInk(QRect(b.right(), b.top() + t, 1, b.height() - 2 * t));
}

// `part` without the upright strokes at its `left` (or right) end that are taller than any letter
// (a caret, a field's side touching the first or last letter; columns between them with nothing
// at letter height go too), and without what is left of them outside the letters' rows (a rounded
// frame's corners). Null when nothing is left; `part` itself when there are no such strokes.
QRect withoutEndStrokes(const Ink& ink, const QRect& part, const LetterBand& band, bool left) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.height() < band.height() + 2) return part;
  int peeled = 0, strokes = 0;
  for (int i = 0; i < b.width(); ++i) {
    const int x = left ? b.left() + i : b.right() - i;
    // From the top of the letters to below their baseline: "l" ends on it, "p" starts lower.
    int end = 0;
    const int run = ink.columnRun(x, b.top(), b.bottom(), &end);
    if (run >= band.height() + 2 && end >= band.baseline + 2 && end - run + 1 <= band.top + band.height() / 8 + 1) {
      // Short arms inward at both of its ends make it a bracket; a frame's arms run on.
      const int step = left ? 1 : -1, first = end - run + 1, middle = (first + end) / 2;
      int stem = 1;  // the stroke's own width
      while (stem < band.height() && ink.at(x + step * stem, first) && ink.at(x + step * stem, middle) &&
             ink.at(x + step * stem, end)) {
        ++stem;
      }
      // An arm's length, 0 where the ink goes on past its row (a rounded frame's corner).
      auto arm = [&](int y, int outward) {
        int n = 0;
        while (n <= band.height() && ink.at(x + step * (stem + n), y)) ++n;
        for (int k = -1; k <= stem + n; ++k) {
          if (ink.at(x + step * k, y + outward)) return 0;
        }
        return n;
      };
      const int top = arm(first, -1), bottom = arm(end, 1);
      if (top >= 1 && bottom >= 1 && top * 2 <= band.height() && bottom * 2 <= band.height()) return part;
      ++strokes;
    } else if (ink.columnRun(x, band.top, band.baseline) > 0) {
      break;
    }
    peeled = i + 1;
  }
  if (strokes == 0) return part;
  const QRect rest = left ? b.adjusted(peeled, 0, 0, 0) : b.adjusted(0, 0, -peeled, 0);
  if (!rest.isValid()) return QRect();
  // Keep the rest's ink that reaches the letters' rows.
  QRect kept;
  std::vector<uint8_t> seen(size_t(rest.width()) * rest.height(), 0);
  for (int sy = rest.top(); sy <= rest.bottom(); ++sy) {
    for (int sx = rest.left(); sx <= rest.right(); ++sx) {
      if (!ink.at(sx, sy) || seen[size_t(sy - rest.top()) * rest.width() + (sx - rest.left())]) continue;
      QRect component;
      std::vector<QPoint> stack{{sx, sy}};
      seen[size_t(sy - rest.top()) * rest.width() + (sx - rest.left())] = 1;
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        component |= QRect(p, QSize(1, 1));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = p.x() + dx, y = p.y() + dy;
            if (!rest.contains(x, y) || !ink.at(x, y)) continue;
            uint8_t& s = seen[size_t(y - rest.top()) * rest.width() + (x - rest.left())];
            if (!s) s = 1, stack.push_back({x, y});
          }
        }
      }
      if (component.bottom() >= band.top && component.top() <= band.baseline) kept |= component;
    }
  }
  // What stays is a letter only when it is as tall as one ("[" keeps its stem).
  if (!kept.isNull() && kept.height() * 2 < band.height()) return part;
  return kept.isNull() ? QRect() : kept.adjusted(0, 0, 1, 1);
}

// The colour of the strongest ink of `parts` (the pixels furthest from `background`): the text's
// colour, without its antialiased edges.
QRgb inkColour(const Pixels& px, const std::vector<QRect>& parts, QRgb background) {
  std::vector<std::pair<int, QRgb>> pixels;
  for (const QRect& part : parts) {
    for (int y = part.top(); y <= part.bottom() && y < px.height(); ++y) {
      for (int x = part.left(); x <= part.right() && x < px.width(); ++x) {
        const int d = channelDistance(px.at(x, y), background);
        if (d > 2 * kEdgeContrast) pixels.push_back({d, px.at(x, y)});
      }
    }
  }
  if (pixels.empty()) return background;
  const size_t at = pixels.size() * 7 / 10;
  std::nth_element(pixels.begin(), pixels.begin() + long(at), pixels.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  long r = 0, g = 0, b = 0;
  const size_t n = pixels.size() - at;
  for (size_t i = at; i < pixels.size(); ++i) {
    r += qRed(pixels[i].second), g += qGreen(pixels[i].second), b += qBlue(pixels[i].second);
  }
  return qRgb(int(r / long(n)), int(g / long(n)), int(b / long(n)));
}

// Whether `part`, at one end of a line and `gap` pixels from the rest, is an icon drawn in colours
// of its own beside the words (a button's check or cross, a status light): about as tall as the
// letters, not much wider than tall, and its ink far from the colour of the text.
bool isColourIcon(const Pixels& px, const Ink& ink, const QRect& part, const std::vector<QRect>& rest,
                  const LetterBand& band, QRgb background, int gap) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.height() * 10 < band.height() * 6 || b.height() * 2 > band.height() * 3 ||
      b.width() * 5 > b.height() * 8) {
    return false;
  }
  if (gap < std::max(2, band.height() / 5)) return false;
  return channelDistance(inkColour(px, {part}, background), inkColour(px, rest, background)) > 80;
}

// Takes the marks widgets draw at the ends of a line out of it: carets, cursors and the sides of
// frames (on their own or touching the first or last letter), check boxes, radio buttons and
// coloured icons; and carets touching letters inside it.
void dropWidgetMarks(const Pixels& px, TextLine& line) {
  if (line.parts.size() < 2) return;
  std::vector<QRect> parts = line.parts;
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  const QRect around = line.box.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height());
  const QRgb background = backgroundOf(px, line.box);
  const Ink ink(px, around, background);
  bool changed = false;
  for (int pass = 0; pass < 3 && parts.size() >= 2; ++pass) {
    const LetterBand band = letterBand(ink, parts);
    bool changedNow = false;
    for (bool left : {true, false}) {
      if (parts.size() < 2) break;
      QRect& end = left ? parts.front() : parts.back();
      const QRect rest = withoutEndStrokes(ink, end, band, left);
      if (rest != end) {
        changedNow = true;
        if (rest.isNull()) {
          left ? (void)parts.erase(parts.begin()) : parts.pop_back();
        } else {
          end = rest;
        }
        continue;
      }
      // The part beside the end one that is not inside it (a check mark is).
      const QRect mark = end, markInk = ink.bounds(end);
      int gap = INT32_MAX;
      QRect between;  // the band's rows between the mark and the nearest part
      for (const QRect& p : parts) {
        if (mark.contains(p) || markInk.isNull()) continue;
        const QRect b = ink.bounds(p);
        if (b.isNull()) continue;
        const int g = left ? b.left() - markInk.right() - 1 : markInk.left() - b.right() - 1;
        if (g >= gap) continue;
        gap = g;
        between = left ? QRect(QPoint(markInk.right() + 1, band.top), QPoint(b.left() - 1, band.baseline))
                       : QRect(QPoint(b.right() + 1, band.top), QPoint(markInk.left() - 1, band.baseline));
      }
      if (gap == INT32_MAX) continue;
      std::vector<QRect> others;
      for (const QRect& p : parts) {
        if (!mark.contains(p)) others.push_back(p);
      }
      if (isCursorBlock(ink, end, band) || isIndicator(px, ink, end, band, background, gap, between) ||
          isColourIcon(px, ink, end, others, band, background, gap)) {
        parts.erase(std::remove_if(parts.begin(), parts.end(), [&](const QRect& p) { return mark.contains(p); }),
                    parts.end());
        changedNow = true;
      }
    }
    if (!changedNow) break;
    changed = true;
  }
  // Inside the line (a field's caret after its label), only strokes that touch a letter: a lone
  // upright stroke there may be a "|".
  if (parts.size() >= 3) {
    // The ends are letters by now: with them the band reaches the capitals' tops, so that a
    // "p" between letters without ascenders ("Open") is no caret.
    const LetterBand band = letterBand(ink, parts, true);
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      for (bool left : {true, false}) {
        const QRect rest = withoutEndStrokes(ink, parts[i], band, left);
        if (!rest.isNull() && rest != parts[i]) parts[i] = rest, changed = true;
      }
    }
  }
  if (!changed) return;
  TextLine kept;
  for (const QRect& part : parts) kept.add(part);
  line = std::move(kept);
}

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

// `parts` without the frames drawn around words: a button's outline, a field's or a tab's border, a
// focus ring. Such a frame is a part that holds other parts side by side, together at least as
// wide as the frame is tall; its words are read without it. (A check box holds a mark no wider
// than itself, an icon a mark of its own: they stay.) Letters that touch the frame went into its
// part: the ink inside the frame, where the words are, comes back as a part of its own.
std::vector<QRect> withoutFrames(const Pixels& px, std::vector<QRect> parts) {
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
    if (p.width() * 2 >= p.height() * 3) {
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
    if (held < 1 || right - left + 1 < p.height()) continue;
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

// `parts` without the icons toolkits draw just before a label (a dialog button's check or cross, a
// menu entry's picture). Such an icon is a shaded, tinted picture, often taller than the letters:
// grouped with them it makes the line too tall (so a button's sides join it), the recognizer reads
// it as a letter and the capital beside it as lower case. It is a part not much wider than tall,
// taller than the letters right after it, much of its ink tinted and little of it of the letters'
// colour (a letter's core is of its text's colour, grey text is not tinted).
std::vector<QRect> withoutLabelIcons(const Pixels& px, std::vector<QRect> parts) {
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  std::vector<uint8_t> icon(parts.size(), 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const QRect c = parts[i];
    if (c.height() < 8 || c.height() > 64 || c.width() * 10 < c.height() * 6 || c.width() * 2 > c.height() * 3) {
      continue;
    }
    // The letters that follow it closely on its rows.
    std::vector<QRect> letters;
    int right = c.right(), tallest = 0;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      const QRect& p = parts[j];
      if (p.left() > right + std::max(2, c.height() / 2)) break;
      if (p.left() <= c.right() || p.center().y() < c.top() || p.center().y() > c.bottom() ||
          p.height() > c.height() || p.height() * 3 < c.height()) {
        continue;
      }
      letters.push_back(p);
      right = std::max(right, p.right());
      tallest = std::max(tallest, p.height());
    }
    if (letters.empty() || tallest * 5 < c.height() * 2 || right - c.right() < c.height() / 2) continue;
    // The background just around the letters (a button's shading changes from row to row, so
    // the most common colour inside their box may be the letters' own).
    QRect around;
    for (const QRect& p : letters) around |= p;
    around = around.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height());
    std::vector<QRgb> ring;
    for (int x = around.left(); x <= around.right(); ++x) {
      ring.push_back(px.at(x, around.top()));
      ring.push_back(px.at(x, around.bottom()));
    }
    for (int y = around.top(); y <= around.bottom(); ++y) {
      ring.push_back(px.at(around.left(), y));
      ring.push_back(px.at(around.right(), y));
    }
    const QRgb background = commonColour(ring);
    const QRgb text = inkColour(px, letters, background);
    int ink = 0, ofText = 0, tinted = 0;
    for (int y = c.top(); y <= c.bottom(); ++y) {
      for (int x = c.left(); x <= c.right(); ++x) {
        const QRgb p = px.at(x, y);
        if (channelDistance(p, background) <= 2 * kEdgeContrast) continue;
        ++ink;
        ofText += channelDistance(p, text) <= 2 * kEdgeContrast;
        tinted += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >=
                  kEdgeContrast;
      }
    }
    const int apart = channelDistance(inkColour(px, {c}, background), text);
    if (c.height() >= tallest + 2 && ink * 5 >= c.width() * c.height() && ofText * 8 < ink && tinted * 5 >= ink * 2 &&
        apart > 40) {
      icon[i] = 1;
    }
  }
  // An icon goes with the shapes drawn inside it (a check box's tick).
  std::vector<QRect> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool dropped = false;
    for (size_t j = 0; j < parts.size() && !dropped; ++j) dropped = icon[j] && parts[j].contains(parts[i]);
    if (!dropped) kept.push_back(parts[i]);
  }
  return kept;
}

// Drops a check box drawn so close before its label that it went into the first letter's part
// (Tk's sunken box at small sizes): a closed square outline at the part's left end, about as tall
// as the letters or taller, with its tick inside. Letters are not closed squares.
void dropTouchingCheckBox(const Pixels& px, TextLine& line) {
  if (line.parts.size() < 2) return;
  auto first = std::min_element(line.parts.begin(), line.parts.end(),
                                [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  const QRect part = *first;
  const QRgb background = backgroundOf(px, line.box);
  // As edges are found: a sunken box's light side stands out little.
  auto ink = [&](int x, int y) {
    return part.contains(x, y) && channelDistance(px.at(x, y), background) > kEdgeContrast;
  };
  auto run = [&](int x, int y, int dx, int dy) {
    int n = 0;
    while (ink(x + dx * n, y + dy * n)) ++n;
    return n;
  };
  // The top of the part's first column of ink.
  int left = -1, top = -1;
  for (int x = part.left(); x <= part.right() && left < 0; ++x) {
    for (int y = part.top(); y <= part.bottom(); ++y) {
      if (ink(x, y)) {
        left = x, top = y;
        break;
      }
    }
  }
  if (left < 0) return;
  const int height = run(left, top, 0, 1), width = run(left, top, 1, 0);
  if (height < 8 || height * 10 < line.box.height() * 6 || width * 5 < height * 4 || width * 4 > height * 5) return;
  const int right = left + width - 1, bottom = top + height - 1;
  if (run(right, top, 0, 1) * 5 < height * 4 || run(left, bottom, 1, 0) * 5 < width * 4) return;
  const QRect box(QPoint(left, top), QPoint(right, bottom));
  // The label's letters: the part's ink right of the box.
  QRect rest;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    for (int x = right + 1; x <= part.right(); ++x) {
      if (ink(x, y)) rest |= QRect(x, y, 1, 1);
    }
  }
  TextLine kept;
  for (const QRect& p : line.parts) {
    if (p == part) {
      if (!rest.isNull()) kept.add(rest.adjusted(0, 0, 1, 1) & part);
    } else if (!box.contains(p)) {
      kept.add(p);
    }
  }
  line = std::move(kept);
}

// Parts shorter than this are punctuation or specks, not letters.
constexpr int kLetterHeight = kMinLineHeight + 2;

// The median height of the letter-sized parts among `parts`; nothing when there are too few to tell.
std::optional<int> usualLetterHeight(const std::vector<QRect>& parts) {
  std::vector<int> heights;
  for (const QRect& p : parts) {
    if (p.height() >= kLetterHeight) heights.push_back(p.height());
  }
  if (heights.size() < 4) return std::nullopt;
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

// `parts` with each glyph that touches a glyph of the line below (lines set tight, a bracket's
// foot on the next line's ascender) cut in two where the lines meet: a part about twice as tall as
// the letters, with letters beside its upper half and others beside its lower half. Tall letters
// of a heading have tall neighbours, and stay whole; punctuation (a colon's dots) is no letter.
std::vector<QRect> withBridgesCut(const Pixels& px, std::vector<QRect> parts) {
  const std::optional<int> letters = usualLetterHeight(parts);
  if (!letters) return parts;
  const int usual = *letters;
  const size_t count = parts.size();
  for (size_t i = 0; i < count; ++i) {
    const QRect tall = parts[i];
    if (tall.height() * 10 < usual * 17 || tall.height() > usual * 3) continue;
    // The lowest bottom of the letters beside its upper half, and the highest top beside its lower half.
    int upperBottom = INT32_MIN, lowerTop = INT32_MAX;
    const int middle = tall.top() + tall.height() / 2;
    for (size_t j = 0; j < count; ++j) {
      const QRect& p = parts[j];
      if (j == i || p.height() < kLetterHeight || p.height() * 10 < tall.height() * 4 || p.height() * 10 > usual * 12) {
        continue;
      }
      if (p.right() < tall.left() - 2 * usual || p.left() > tall.right() + 2 * usual) continue;
      if (p.top() >= tall.top() - 1 && p.bottom() <= middle + 1) upperBottom = std::max(upperBottom, p.bottom());
      if (p.top() >= middle - 1 && p.bottom() <= tall.bottom() + 1) lowerTop = std::min(lowerTop, p.top());
    }
    if (upperBottom == INT32_MIN || lowerTop == INT32_MAX || upperBottom >= lowerTop) continue;
    // Cut at the row between them with the least ink.
    const QRgb background = backgroundOf(px, tall);
    int cut = upperBottom, least = INT32_MAX;
    for (int y = upperBottom; y < lowerTop; ++y) {
      int ink = 0;
      for (int x = tall.left(); x <= tall.right(); ++x) ink += channelDistance(px.at(x, y), background) > 2 * kEdgeContrast;
      if (ink < least) least = ink, cut = y;
    }
    parts[i] = QRect(QPoint(tall.left(), tall.top()), QPoint(tall.right(), cut));
    parts.push_back(QRect(QPoint(tall.left(), cut + 1), QPoint(tall.right(), tall.bottom())));
  }
  return parts;
}

// Whether `line` is window chrome rather than words: each of its parts is a square frame with a
// mark inside (a title bar's close, maximise and minimise buttons) or such a mark, or it is one
// square, solid or outlined (a window's icon), or one empty box with square corners (a hollow
// cursor, a resize grip). Read, they come out as stray letters ("O", "PME", "0").
bool isWindowChrome(const Pixels& px, const TextLine& line) {
  auto square = [](const QRect& r) { return std::max(r.width(), r.height()) * 4 <= std::min(r.width(), r.height()) * 5; };
  if (line.parts.size() == 1) {
    const QRect& part = line.parts.front();
    if (part.height() < kMinLineHeight) return false;
    // The background is what lies around the shape.
    std::vector<QRgb> ring;
    const QRect around = part.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height());
    for (int y = around.top(); y <= around.bottom(); ++y) {
      for (int x = around.left(); x <= around.right(); ++x) {
        if (!part.contains(x, y)) ring.push_back(px.at(x, y));
      }
    }
    if (ring.empty()) return false;
    const Ink ink(px, part, commonColour(ring));
    const QRect b = ink.bounds(part);
    if (b.isNull()) return false;
    // An empty box with square corners alone: a terminal's hollow cursor, a resize grip in a
    // window's handle (read as "0", which is round at its corners).
    auto full = [&](const QRect& r) { return ink.count(r) * 100 >= r.width() * r.height() * 95; };
    if (b.width() >= 4 && b.height() >= 4 && full(QRect(b.left(), b.top(), b.width(), 1)) &&
        full(QRect(b.left(), b.bottom(), b.width(), 1)) && full(QRect(b.left(), b.top(), 1, b.height())) &&
        full(QRect(b.right(), b.top(), 1, b.height())) && ink.count(b.adjusted(1, 1, -1, -1)) == 0) {
      return true;
    }
    if (part.height() < 8 || !square(b)) return false;
    if (ink.count(b) * 4 >= b.width() * b.height() * 3) return true;
    // Or an empty square: four straight sides ("O" and "0" are round at their corners).
    const int t = std::max(1, b.height() / 5);
    auto side = [&](const QRect& r) { return ink.count(r) * 100 >= r.width() * r.height() * 85; };
    return side(QRect(b.left() + t, b.top(), b.width() - 2 * t, 1)) &&
           side(QRect(b.left() + t, b.bottom(), b.width() - 2 * t, 1)) &&
           side(QRect(b.left(), b.top() + t, 1, b.height() - 2 * t)) &&
           side(QRect(b.right(), b.top() + t, 1, b.height() - 2 * t));
  }
  auto inside = [](const QRect& frame, const QRect& mark) {
    return frame != mark && frame.adjusted(1, 1, -1, -1).contains(mark);
  };
  bool framed = false;
  for (const QRect& part : line.parts) {
    const bool isFrame = square(part) && part.height() >= 8 &&
                         std::any_of(line.parts.begin(), line.parts.end(), [&](const QRect& p) { return inside(part, p); });
    framed = framed || isFrame;
    if (!isFrame && std::none_of(line.parts.begin(), line.parts.end(), [&](const QRect& p) { return inside(p, part); })) {
      return false;
    }
  }
  return framed;
}

// `parts` without the pieces of a window's or a panel's edge that hold the start of its lines: a
// part at least three times as tall as the usual letter (and taller than any line of interface
// text) with other parts inside its box, such as a window's side joined to the corner of its
// title bar. A line grouped from it would take in every word beside it as small punctuation. A
// letter never holds another.
std::vector<QRect> withoutEdgesHoldingLines(std::vector<QRect> parts) {
  const std::optional<int> letters = usualLetterHeight(parts);
  if (!letters) return parts;
  const int tall = std::max(40, 3 * *letters);
  std::vector<uint8_t> edge(parts.size(), 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].height() < tall) continue;
    for (size_t j = 0; j < parts.size() && !edge[i]; ++j) {
      edge[i] = j != i && parts[j].height() >= kMinLineHeight && parts[i].contains(parts[j], true);
    }
  }
  std::vector<QRect> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!edge[i]) kept.push_back(parts[i]);
  }
  return kept;
}

std::vector<TextLine> findLines(const Pixels& px) {
  std::vector<TextLine> lines = groupLines(withBridgesCut(
      px, withoutLabelIcons(
              px, withoutFrames(px, withoutEdgesHoldingLines(edgeGroups(textEdges(px), px.width(), px.height()))))));
  for (TextLine& line : lines) dropTouchingCheckBox(px, line);
  for (TextLine& line : lines) dropIcons(px, line);
  for (TextLine& line : lines) dropWidgetMarks(px, line);
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const TextLine& line) { return line.parts.empty() || isWindowChrome(px, line); }),
              lines.end());
  return lines;
}


// Distance from the background at which a pixel counts as fully text: a high percentile of the
// distances of the pixels that clearly differ, so that a few stray pixels of another colour (an
// icon's) do not wash the text out.
int inkDistance(std::vector<int> distances) {
  distances.erase(std::remove_if(distances.begin(), distances.end(),
                                 [](int d) { return d <= kEdgeContrast; }),
                  distances.end());
  if (distances.empty()) return 255;
  const size_t at = distances.size() * 8 / 10;
  std::nth_element(distances.begin(), distances.begin() + long(at), distances.end());
  return std::max(distances[at], 48);
}

uchar normalized(int distance, int ink) {
  return uchar(255 - std::min(255, distance * 255 / ink));
}

// The pixels of `area` as dark text on white: distance from `background` mapped so that the text
// colour becomes black, whatever the two colours are. Only pixels inside `keep` are taken; the
// rest is background.
QImage normalizedGrey(const Pixels& px, const QRect& area, QRgb background,
                      const std::vector<QRect>& keep) {
  QImage grey(area.size(), QImage::Format_Grayscale8);
  grey.fill(255);
  std::vector<int> distances;
  std::vector<int> map(size_t(area.width()) * area.height(), -1);
  for (const QRect& part : keep) {
    const QRect r = part & area;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        int& d = map[size_t(y - area.top()) * area.width() + (x - area.left())];
        if (d >= 0) continue;
        d = channelDistance(px.at(x, y), background);
        distances.push_back(d);
      }
    }
  }
  const int ink = inkDistance(std::move(distances));
  for (int y = 0; y < area.height(); ++y) {
    uchar* row = grey.scanLine(y);
    for (int x = 0; x < area.width(); ++x) {
      const int d = map[size_t(y) * area.width() + x];
      if (d >= 0) row[x] = normalized(d, ink);
    }
  }
  return grey;
}

// A found line as dark text on white (see normalizedGrey), without a drop shadow.
QImage normalizedLine(const Pixels& px, const QRect& box, QRgb background, const std::vector<QRect>& parts) {
  const std::vector<uint8_t> shadow = dropShadow(px, box, background);
  if (shadow.empty()) return normalizedGrey(px, box, background, parts);
  // The line's pixels with the shadow's taken for background.
  QImage plain(box.size(), QImage::Format_RGB32);
  for (int y = 0; y < box.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(plain.scanLine(y));
    for (int x = 0; x < box.width(); ++x) {
      row[x] = shadow[size_t(y) * box.width() + x] ? background : px.at(box.left() + x, box.top() + y);
    }
  }
  std::vector<QRect> inPlain;
  for (const QRect& part : parts) inPlain.push_back(part.translated(-box.topLeft()));
  return normalizedGrey(Pixels(plain), plain.rect(), background, inPlain);
}

QImage plainGrey(const Pixels& px, const QRect& area) {
  QImage grey(area.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < area.height(); ++y) {
    uchar* row = grey.scanLine(y);
    for (int x = 0; x < area.width(); ++x) row[x] = uchar(qGray(px.at(area.left() + x, area.top() + y)));
  }
  return grey;
}

// `grey` with each pixel the mean of the (2 * radius + 1) square around it.
QImage softened(const QImage& grey, int radius) {
  const int w = grey.width(), h = grey.height();
  QImage across(grey.size(), QImage::Format_Grayscale8), result(grey.size(), QImage::Format_Grayscale8);
  const int n = 2 * radius + 1;
  for (int y = 0; y < h; ++y) {
    const uchar* in = grey.constScanLine(y);
    uchar* out = across.scanLine(y);
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += in[std::clamp(x + k, 0, w - 1)];
      out[x] = uchar(sum / n);
    }
  }
  for (int y = 0; y < h; ++y) {
    uchar* out = result.scanLine(y);
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += across.constScanLine(std::clamp(y + k, 0, h - 1))[x];
      out[x] = uchar(sum / n);
    }
  }
  return result;
}

// `grey` with `margin` pixels of `fill` around it.
QImage framed(const QImage& grey, int margin, uchar fill) {
  QImage result(grey.width() + 2 * margin, grey.height() + 2 * margin, QImage::Format_Grayscale8);
  result.fill(fill);
  for (int y = 0; y < grey.height(); ++y) {
    std::copy_n(grey.constScanLine(y), grey.width(), result.scanLine(y + margin) + margin);
  }
  return result;
}

// `grey` scaled by `scale` with `margin` pixels of `fill` around it.
QImage scaledWithMargin(const QImage& grey, double scale, int margin, uchar fill, double* actualScale) {
  QImage scaled = grey;
  if (scale != 1) {
    const QSize size(std::max(1, int(std::lround(grey.width() * scale))),
                     std::max(1, int(std::lround(grey.height() * scale))));
    scaled = grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_Grayscale8);
  }
  *actualScale = double(scaled.width()) / grey.width();
  // Enlarged pixel steps (text drawn without antialiasing, bitmap fonts) read as other letters:
  // a blur over half an enlargement gives back the slopes of printed text.
  if (scale > kSoftenFromScale) scaled = softened(scaled, int(std::lround(scale / 2)));
  return framed(scaled, margin, fill);
}

// `grey` (text 0, background 255) doubled in size by the rule of EPX/Scale2x: each pixel
// becomes four, and a corner of the four takes the colour of the two neighbours beside it when
// those agree and the pixel lies on a diagonal edge. Steps along slanted strokes become straight
// slopes, while the one-pixel gaps between hinted glyphs stay open (a blur closes them).
QImage edgeDirectedDouble(const QImage& grey) {
  const int w = grey.width(), h = grey.height();
  QImage result(w * 2, h * 2, QImage::Format_Grayscale8);
  auto at = [&](int x, int y) { return grey.constScanLine(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1)]; };
  for (int y = 0; y < h; ++y) {
    uchar* top = result.scanLine(2 * y);
    uchar* bottom = result.scanLine(2 * y + 1);
    for (int x = 0; x < w; ++x) {
      const uchar e = at(x, y), up = at(x, y - 1), left = at(x - 1, y), right = at(x + 1, y),
                  down = at(x, y + 1);
      uchar e0 = e, e1 = e, e2 = e, e3 = e;
      if (up != down && left != right) {
        if (left == up) e0 = left;
        if (up == right) e1 = right;
        if (left == down) e2 = left;
        if (down == right) e3 = right;
      }
      top[2 * x] = e0;
      top[2 * x + 1] = e1;
      bottom[2 * x] = e2;
      bottom[2 * x + 1] = e3;
    }
  }
  return result;
}

// `grey` blurred with a Gaussian of deviation `sigma` pixels.
QImage gaussianBlurred(const QImage& grey, double sigma) {
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<int> kernel(size_t(2 * radius + 1));
  int total = 0;
  for (int k = -radius; k <= radius; ++k) {
    total += kernel[size_t(k + radius)] = int(std::lround(1024 * std::exp(-k * k / (2 * sigma * sigma))));
  }
  const int w = grey.width(), h = grey.height();
  std::vector<int> across(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uchar* in = grey.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += kernel[size_t(k + radius)] * in[std::clamp(x + k, 0, w - 1)];
      across[size_t(y) * w + x] = sum;
    }
  }
  QImage result(grey.size(), QImage::Format_Grayscale8);
  const long long norm = (long long)total * total;
  for (int y = 0; y < h; ++y) {
    uchar* out = result.scanLine(y);
    for (int x = 0; x < w; ++x) {
      long long sum = 0;
      for (int k = -radius; k <= radius; ++k) {
        sum += (long long)kernel[size_t(k + radius)] * across[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
      }
      out[x] = uchar((sum + norm / 2) / norm);
    }
  }
  return result;
}

// A two-colour line `grey` enlarged to `size` (about `scale` times) along its glyphs' edges:
// doubled twice by edge direction, brought down to the size, then softened a little.
QImage redrawnTwoColour(const QImage& grey, QSize size, double scale) {
  QImage twoColour = grey.copy();
  for (int y = 0; y < twoColour.height(); ++y) {
    uchar* row = twoColour.scanLine(y);
    for (int x = 0; x < twoColour.width(); ++x) row[x] = row[x] < 128 ? 0 : 255;
  }
  const QImage enlarged = edgeDirectedDouble(edgeDirectedDouble(twoColour));
  return gaussianBlurred(enlarged.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8),
                         0.4 * scale);
}

}  // namespace

QRectF ScreenTextPreparation::Block::toSource(const QRectF& box) const {
  return QRectF(origin.x() + box.x() / scale, origin.y() + box.y() / scale, box.width() / scale,
                box.height() / scale);
}

double ScreenTextPreparation::scaleFor(int lineHeight) {
  if (lineHeight <= 0) return 1;
  return std::clamp(double(kPreferredLineHeight) / lineHeight, 0.6, 4.0);
}

bool ScreenTextPreparation::isTwoColour(const QImage& grey) {
  int text = 0, mixed = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) {
      if (row[x] >= 192) continue;
      ++text;
      if (row[x] > 64) ++mixed;
    }
  }
  return text > 0 && mixed <= kTwoColourMixedShare * text;
}

std::vector<QRect> ScreenTextPreparation::locateLines(const QImage& image) {
  const QImage rgb = opaqueRgb(image);
  std::vector<QRect> boxes;
  for (const TextLine& line : findLines(Pixels(rgb))) boxes.push_back(line.box);
  return boxes;
}

std::vector<ScreenTextPreparation::Block> ScreenTextPreparation::prepare(const QImage& image) const {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage rgb = opaqueRgb(image);
  const Pixels px(rgb);
  const QRect whole = rgb.rect();
  std::vector<Block> blocks;

  if (!steps_.locateLines) {
    Block block;
    block.source = whole;
    if (!steps_.normalizeContrast && !steps_.scaleText) {
      // Nothing to change: the image as it is.
      block.image = rgb.convertToFormat(QImage::Format_RGB888);
      blocks.push_back(std::move(block));
      return blocks;
    }
    double scale = 1;
    if (steps_.scaleText) {
      std::vector<int> heights;
      for (const TextLine& line : findLines(px)) heights.push_back(line.box.height());
      if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
        scale = scaleFor(heights[heights.size() / 2]);
      }
    }
    QImage grey;
    if (steps_.normalizeContrast) {
      std::vector<QRgb> sample;
      for (int y = 0; y < px.height(); y += 2) {
        for (int x = 0; x < px.width(); x += 2) sample.push_back(px.at(x, y));
      }
      grey = normalizedGrey(px, whole, commonColour(sample), {whole});
    } else {
      grey = plainGrey(px, whole);
    }
    block.image = scaledWithMargin(grey, scale, 0, 255, &block.scale);
    blocks.push_back(std::move(block));
    return blocks;
  }

  for (const TextLine& line : findLines(px)) {
    Block block;
    block.singleLine = true;
    const QRgb background = backgroundOf(px, line.box);
    QImage grey;
    if (steps_.normalizeContrast) {
      block.source = line.box;
      grey = normalizedLine(px, block.source, background, line.parts);
    } else {
      const int margin = std::max(2, line.box.height() / 4);
      block.source = line.box.adjusted(-margin, -margin, margin, margin) & whole;
      grey = plainGrey(px, block.source);
    }
    const uchar fill = steps_.normalizeContrast ? 255 : uchar(qGray(background));
    prepareLine(block, grey, fill, line.box.height());
    blocks.push_back(std::move(block));
  }
  return blocks;
}

void ScreenTextPreparation::prepareLine(Block& block, const QImage& grey, uchar fill, int lineHeight) const {
  const double scale = steps_.scaleText ? scaleFor(lineHeight) : 1.0;
  block.image = scaledWithMargin(grey, scale, kLineMargin, fill, &block.scale);
  if (steps_.normalizeContrast && steps_.checkUnsureWords) block.line = grey;
  block.alternative = QImage();
  if (steps_.redrawTwoColourText && steps_.normalizeContrast && scale > kSoftenFromScale &&
      isTwoColour(grey)) {
    const QSize size = block.image.size() - QSize(2 * kLineMargin, 2 * kLineMargin);
    block.alternative = framed(redrawnTwoColour(grey, size, block.scale), kLineMargin, fill);
  }
  block.origin = QPointF(block.source.left() - kLineMargin / block.scale,
                         block.source.top() - kLineMargin / block.scale);
}

ScreenTextPreparation::Block ScreenTextPreparation::reprepared(const Block& block, const QImage& line) const {
  Block changed;
  changed.singleLine = true;
  changed.source = block.source;
  prepareLine(changed, line.convertToFormat(QImage::Format_Grayscale8), 255, block.source.height());
  return changed;
}

}  // namespace vm
