#pragma once
// The desktop palettes the app's windows are checked on: the style's standard (light) one and a
// dark one as a dark desktop theme hands it to Qt; and a scope that swaps the application's
// palette for its lifetime.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>

#include <vector>

namespace glimmerpad_test {

inline QPalette darkDesktopPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::PlaceholderText, QColor(0xee, 0xee, 0xee, 0x80));
  dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  return dark;
}

struct DesktopLook {
  const char* name;
  QPalette palette;
};

inline std::vector<DesktopLook> lightAndDarkDesktops() {
  return {{"light", QApplication::style()->standardPalette()}, {"dark", darkDesktopPalette()}};
}

class PaletteScope {
 public:
  explicit PaletteScope(const QPalette& palette) : saved_(QApplication::palette()) { QApplication::setPalette(palette); }
  ~PaletteScope() { QApplication::setPalette(saved_); }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  QPalette saved_;
};

}  // namespace glimmerpad_test
