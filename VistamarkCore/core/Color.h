#pragma once
// A colour of the markup and the marker regions: sRGB components in 0...1 and an alpha.
// Its text form, stored in session records and taken from agent arguments, is "#RRGGBB".
#include <QColor>
#include <QString>

#include <cstdint>

namespace vm {

class Color {
 public:
  // Opaque black.
  Color();
  // sRGB components and alpha, each in 0...1.
  static Color fromRgb(double red, double green, double blue, double alpha = 1.0);
  // Any Qt colour, converted to sRGB.
  static Color fromQColor(const QColor& color);
  // Colour text: one leading "#" is dropped, then the rest is read as a hexadecimal number
  // (leading white space skipped, optional "0x", digits of either case, reading stops at the
  // first other character; nothing readable is 0). Its last six digits give red, green and blue;
  // alpha is 1. Never fails: text that is not hexadecimal gives black.
  static Color fromHex(const QString& text);

  // "#" and six upper-case hexadecimal digits; alpha is dropped.
  QString toHexString() const;

  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }
  // The same colour with its alpha replaced.
  Color withAlpha(double alpha) const;
  QColor toQColor() const;

  // Components and alpha equal.
  bool operator==(const Color& other) const;
  // Whether both are copies of one made colour. The palette marks a preset as current only when
  // the store holds that very preset, not an equal colour made again from its text.
  bool isSameObject(const Color& other) const { return identity_ == other.identity_; }

 private:
  Color(double red, double green, double blue, double alpha);
  double red_ = 0, green_ = 0, blue_ = 0, alpha_ = 1;
  uint64_t identity_ = 0;
};

}  // namespace vm
