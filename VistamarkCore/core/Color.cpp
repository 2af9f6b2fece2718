/*
 * Holds a color as four double channels and converts it to and from hex text and QColor. Channels
 * are stored as given; clamping happens only on the way out. Construction from channels also draws
 * a fresh identity number, which equality ignores.
 */
#include "core/Color.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vm {
namespace {

// Counts from 1. Being atomic, it gives colors built on different threads different numbers.
uint64_t nextIdentity() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

int hexDigitValue(QChar c) {
  ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Reads a hexadecimal number the way a text scanner does; digits past the sixteenth keep only
// the low 64 bits.
uint64_t scanHex(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  // The prefix is skipped only when a hex digit follows it; a bare "0x" reads as 0 and stops at
  // the x.
  if (i + 1 < text.size() && text.at(i) == u'0' &&
      (text.at(i + 1) == u'x' || text.at(i + 1) == u'X') && i + 2 < text.size() &&
      hexDigitValue(text.at(i + 2)) >= 0) {
    i += 2;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = hexDigitValue(text.at(i));
    // Stops at the first other character, so "12G4" reads as 0x12, and text without digits gives
    // 0.
    if (digit < 0) break;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return value;
}

// For example, 0.5 gives 127.5 and becomes 128.
int toByte(double component) {
  // Halves round away from zero; out-of-range components are clamped so the text stays
  // two digits per channel.
  return std::clamp(static_cast<int>(std::round(component * 255.0)), 0, 255);
}

}  // namespace

Color::Color() : identity_(nextIdentity()) {}

Color::Color(double red, double green, double blue, double alpha)
    : red_(red), green_(green), blue_(blue), alpha_(alpha), identity_(nextIdentity()) {}

Color Color::fromRgb(double red, double green, double blue, double alpha) {
  return Color(red, green, blue, alpha);
}

Color Color::fromQColor(const QColor& color) {
  QColor rgb = color.toRgb();
  return Color(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

Color Color::fromHex(const QString& text) {
  QString rest = text.startsWith(u'#') ? text.mid(1) : text;
  uint64_t value = scanHex(rest);
  // Only the low 24 bits count: "#FF8000" gives red 1, green 128 / 255 and blue 0. Empty text
  // gives opaque black.
  return Color(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
               (value & 0xFF) / 255.0, 1.0);
}

QString Color::toHexString() const {
  return QString::asprintf("#%02X%02X%02X", toByte(red_), toByte(green_), toByte(blue_));
}

Color Color::withAlpha(double alpha) const {
  return Color(red_, green_, blue_, alpha);
}

QColor Color::toQColor() const {
  // QColor::fromRgbF expects channels from 0 to 1, so stored values outside that range are limited
  // here.
  auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
  return QColor::fromRgbF(unit(red_), unit(green_), unit(blue_), unit(alpha_));
}

bool Color::operator==(const Color& other) const {
  return red_ == other.red_ && green_ == other.green_ && blue_ == other.blue_ &&
         alpha_ == other.alpha_;
}

}  // namespace vm
