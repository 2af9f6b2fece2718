#include "screentext/LineImage.h"

#include "screentext/LineBackground.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vm::screentext {
namespace {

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

// `grey` with each pixel the mean of the (2 * radius + 1) square around it.
QImage softened(const QImage& grey, int radius) {
  const int w = grey.width(), h = grey.height();
  QImage across(grey.size(), QImage::Format_Grayscale8), result(grey.size(), QImage::Format_Grayscale8);
  const int n = 2 * radius + 1;
  for (int y = 0; y < h; ++y) {
    const GreyRow in = greyRow(grey, y);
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
      for (int k = -radius; k <= radius; ++k) sum += greyAt(across, x, std::clamp(y + k, 0, h - 1));
      out[x] = uchar(sum / n);
    }
  }
  return result;
}

// `grey` (text 0, background 255) doubled in size by the rule of EPX/Scale2x: each pixel
// becomes four, and a corner of the four takes the colour of the two neighbours beside it when
// those agree and the pixel lies on a diagonal edge. Steps along slanted strokes become straight
// slopes, while the one-pixel gaps between hinted glyphs stay open (a blur closes them).
QImage edgeDirectedDouble(const QImage& grey) {
  const int w = grey.width(), h = grey.height();
  QImage result(w * 2, h * 2, QImage::Format_Grayscale8);
  auto at = [&](int x, int y) { return greyAt(grey, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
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
    const GreyRow in = greyRow(grey, y);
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

// The colour of a line's letters outside `reversedCells`: its pixel farthest from `background`
// (black or white, whichever stands out more, where only reversed cells hold letters).
QRgb lineInk(const Pixels& px, const QRect& box, QRgb background, const std::vector<QRect>& reversedCells) {
  const QRgb far = qGray(background) < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  QRgb ink = far;
  int inkDistance = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QPoint at(x, y);
      if (std::any_of(reversedCells.begin(), reversedCells.end(), [&](const QRect& c) { return c.contains(at); })) continue;
      const int d = channelDistance(px.at(x, y), background);
      if (d > inkDistance) {
        inkDistance = d;
        ink = px.at(x, y);
      }
    }
  }
  return inkDistance > kEdgeContrast ? ink : far;
}

// `cell` of `image` (a letter in reverse video) redrawn in the line's colours: its own ground
// becomes `background` and its letter `ink`, in proportion between, so that it reads as the
// letters beside it do.
void turnedRound(QImage& image, const QRect& cell, QRgb background, QRgb ink) {
  const QRect r = cell & image.rect();
  if (r.isEmpty()) return;
  std::vector<QRgb> pixels;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) pixels.push_back(image.pixel(x, y));
  }
  const QRgb ground = commonColour(pixels);
  int letter = 0;
  for (const QRgb p : pixels) letter = std::max(letter, channelDistance(p, ground));
  if (letter == 0) return;
  auto mix = [](int from, int to, double t) { return int(std::lround(from + (to - from) * t)); };
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const double t = std::min(1.0, double(channelDistance(image.pixel(x, y), ground)) / letter);
      image.setPixel(x, y, qRgb(mix(qRed(background), qRed(ink), t), mix(qGreen(background), qGreen(ink), t),
                                mix(qBlue(background), qBlue(ink), t)));
    }
  }
}

}  // namespace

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

QImage normalizedLine(const Pixels& px, const QRect& box, QRgb background, const std::vector<QRect>& parts,
                      const std::vector<QRect>& reversedCells) {
  const std::vector<uint8_t> shadow = dropShadow(px, box, background);
  if (shadow.empty() && reversedCells.empty()) return normalizedGrey(px, box, background, parts);
  // The line's pixels with the shadow's taken for background.
  QImage plain(box.size(), QImage::Format_RGB32);
  for (int y = 0; y < box.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(plain.scanLine(y));
    for (int x = 0; x < box.width(); ++x) {
      row[x] = !shadow.empty() && shadow[size_t(y) * box.width() + x] ? background : px.at(box.left() + x, box.top() + y);
    }
  }
  if (!reversedCells.empty()) {
    const QRgb ink = lineInk(px, box, background, reversedCells);
    for (const QRect& cell : reversedCells) turnedRound(plain, cell.translated(-box.topLeft()), background, ink);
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

QImage framed(const QImage& grey, int margin, uchar fill) {
  QImage result(grey.width() + 2 * margin, grey.height() + 2 * margin, QImage::Format_Grayscale8);
  result.fill(fill);
  for (int y = 0; y < grey.height(); ++y) {
    std::ranges::copy(greyRow(grey, y).span(0, grey.width()), result.scanLine(y + margin) + margin);
  }
  return result;
}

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

}  // namespace vm::screentext
