#pragma once
// Pixel access and the contrasts that tell text, borders and background apart, shared by the
// steps that find text lines on a screen image.
#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstdlib>
#include <span>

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

// Every pixel read of the screen-text code goes through Pixels or GreyPixels below. In the
// sanitizer and fuzzing builds a read outside the picture stops the program with the place and the
// picture's size (a coordinate a row or a column off still lands inside the buffer, where the
// sanitizer sees nothing); elsewhere it reads the nearest pixel of the picture, so that a fault
// costs a misread glyph, never the process.
#if defined(GLIMMERPAD_CHECKED_PIXELS) || defined(__SANITIZE_ADDRESS__)
#define GLIMMERPAD_PIXELS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMMERPAD_PIXELS_CHECKED 1
#endif
#endif
#ifdef GLIMMERPAD_PIXELS_CHECKED
constexpr bool kPixelReadsChecked = true;
#else
constexpr bool kPixelReadsChecked = false;
#endif

// Stops the program: a read at (x, y) of a w x h picture of `kind` ("colour", "grey").
[[noreturn]] void pixelOutsidePicture(const char* kind, int x, int y, int w, int h);

// Stops the program: a picture of `depth` bits a pixel read as one of `kind`.
[[noreturn]] void pictureOfWrongDepth(const char* kind, int depth);

inline bool insidePicture(int x, int y, int w, int h) { return unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h); }

// The coordinate of the nearest pixel of a line or column `size` long (size > 0).
inline int nearestInside(int v, int size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

// Read-only pixel access to an RGB32 image (its rows found without a call: this is the inner
// loop of every step over a whole screen).
class Pixels {
 public:
  explicit Pixels(const QImage& image)
      : bits_(image.constBits()), stride_(image.bytesPerLine()), w_(image.width()), h_(image.height()) {
    if (kPixelReadsChecked && !image.isNull() && image.depth() != 32) pictureOfWrongDepth("colour", image.depth());
  }
  int width() const { return w_; }
  int height() const { return h_; }
  QRgb at(int x, int y) const {
    if (!insidePicture(x, y, w_, h_)) [[unlikely]] return outside(x, y);
    return reinterpret_cast<const QRgb*>(bits_ + stride_ * y)[x];
  }

 private:
  QRgb outside(int x, int y) const {
    if (kPixelReadsChecked) pixelOutsidePicture("colour", x, y, w_, h_);
    if (w_ <= 0 || h_ <= 0) return qRgb(255, 255, 255);
    return at(nearestInside(x, w_), nearestInside(y, h_));
  }
  const uchar* bits_;
  qsizetype stride_;
  int w_, h_;
};

// One row of a GreyPixels picture.
class GreyRow {
 public:
  GreyRow(const uchar* bits, int y, int w, int h) : bits_(bits), y_(y), w_(w), h_(h) {}
  uchar operator[](int x) const {
    if (unsigned(x) >= unsigned(w_)) [[unlikely]] {
      if (kPixelReadsChecked) pixelOutsidePicture("grey", x, y_, w_, h_);
      if (w_ <= 0) return 255;
      x = nearestInside(x, w_);
    }
    return bits_[x];
  }
  // The pixels from column `from` up to (not including) `end`: a part of the row, checked whole.
  std::span<const uchar> span(int from, int end) const {
    if (from < 0 || end > w_ || from > end) [[unlikely]] {
      if (kPixelReadsChecked) pixelOutsidePicture("grey", from < 0 || from > end ? from : end - 1, y_, w_, h_);
      from = std::clamp(from, 0, w_);
      end = std::clamp(end, from, w_);
    }
    return {bits_ + from, size_t(end - from)};
  }

 private:
  const uchar* bits_;
  int y_, w_, h_;
};

// Read-only access to a Grayscale8 picture (a line as prepared: dark text on white).
class GreyPixels {
 public:
  explicit GreyPixels(const QImage& grey)
      : bits_(grey.constBits()), stride_(grey.bytesPerLine()), w_(grey.width()), h_(grey.height()) {
    if (kPixelReadsChecked && !grey.isNull() && grey.depth() != 8) pictureOfWrongDepth("grey", grey.depth());
  }
  int width() const { return w_; }
  int height() const { return h_; }
  GreyRow row(int y) const {
    if (unsigned(y) >= unsigned(h_)) [[unlikely]] {
      if (kPixelReadsChecked) pixelOutsidePicture("grey", 0, y, w_, h_);
      if (h_ <= 0) return GreyRow(nullptr, y, 0, 0);
      y = nearestInside(y, h_);
    }
    return GreyRow(bits_ + stride_ * y, y, w_, h_);
  }
  uchar at(int x, int y) const { return row(y)[x]; }

 private:
  const uchar* bits_;
  qsizetype stride_;
  int w_, h_;
};

// Row `y` and pixel (x, y) of a Grayscale8 picture, checked as GreyPixels checks them.
inline GreyRow greyRow(const QImage& grey, int y) { return GreyPixels(grey).row(y); }
inline uchar greyAt(const QImage& grey, int x, int y) { return GreyPixels(grey).at(x, y); }

}  // namespace vm::screentext
