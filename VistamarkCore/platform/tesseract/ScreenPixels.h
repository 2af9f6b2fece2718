#pragma once
// Pixel access and the contrasts that tell text, borders and background apart, shared by the
// steps that find text lines on a screen image.
#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstdlib>

namespace vm::screentext {

// Two neighbouring pixels this far apart in some channel are an edge (of text, or of anything).
constexpr int kEdgeContrast = 20;

// Steps along a rule may differ this much (antialiased or shaded borders).
constexpr int kFlatContrast = 8;

// Lines outside these heights are not text a person reads on screen (specks, pictures).
constexpr int kMinLineHeight = 5;

constexpr int kMaxLineHeight = 160;

// Parts shorter than this are punctuation or specks, not letters.
constexpr int kLetterHeight = kMinLineHeight + 2;

// Called for every pixel of a screen several times over: kept small enough to inline.
inline int channelDistance(QRgb a, QRgb b) {
  const int red = std::abs(qRed(a) - qRed(b)), green = std::abs(qGreen(a) - qGreen(b));
  return std::max(std::max(red, green), std::abs(qBlue(a) - qBlue(b)));
}

// RGB32 with transparency flattened onto white (transparent pixels must not read as black).
QImage opaqueRgb(const QImage& image);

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

}  // namespace vm::screentext
