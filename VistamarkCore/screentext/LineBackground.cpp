#include "screentext/LineBackground.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vm::screentext {
namespace {

// The middle shade of a vertical gradient behind `box`, if there is one. A title bar's or a
// header's gradient spreads the background over many shades, so that its most common colour may be
// the text's: there the background is what lies beside the line, the same on both sides in each
// row, when that is what more of the box is than of the `common` colour.
std::optional<QRgb> gradientBehind(const Pixels& px, const QRect& box, QRgb common) {
  if (box.left() < 1 || box.right() + 1 >= px.width() || box.height() < 3) return std::nullopt;
  // A gentle gradient (a button's) changes the shade a little in each row: too little to see from
  // top to bottom, enough to give every row a colour of its own, fewer than the text's.
  const QRgb beside = px.at(box.left() - 1, (box.top() + box.bottom()) / 2);
  if (channelDistance(px.at(box.left() - 1, box.top()), px.at(box.left() - 1, box.bottom())) <= kFlatContrast / 2 &&
      channelDistance(beside, common) <= kFlatContrast) {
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

}  // namespace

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

std::vector<QRgb> pixelsAround(const Pixels& px, const QRect& box) {
  std::vector<QRgb> ring;
  const QRect around = box.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height());
  for (int y = around.top(); y <= around.bottom(); ++y) {
    for (int x = around.left(); x <= around.right(); ++x) {
      if (!box.contains(x, y)) ring.push_back(px.at(x, y));
    }
  }
  return ring;
}

QRgb backgroundOf(const Pixels& px, const QRect& box) {
  std::vector<QRgb> pixels;
  pixels.reserve(size_t(box.width()) * box.height());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) pixels.push_back(px.at(x, y));
  }
  const QRgb common = commonColour(pixels);
  return gradientBehind(px, box, common).value_or(common);
}

double inkCover(const Pixels& px, const QRect& box, QRgb background) {
  int ink = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (channelDistance(px.at(x, y), background) > 2 * kEdgeContrast) ++ink;
    }
  }
  return double(ink) / std::max(1, box.width() * box.height());
}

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

std::optional<QRgb> columnGround(const Pixels& px, int x, const QRect& box) {
  std::vector<QRgb> column;
  for (int y = box.top(); y <= box.bottom(); ++y) column.push_back(px.at(x, y));
  const QRgb common = commonColour(column);
  const auto alike = std::count_if(column.begin(), column.end(),
                                   [&](QRgb c) { return channelDistance(c, common) <= kFlatContrast; });
  if (alike * 10 < qsizetype(column.size()) * 9) return std::nullopt;
  return common;
}

}  // namespace vm::screentext
