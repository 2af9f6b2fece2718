#include "onboarding/OnboardingTheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace vm {

QColor OnboardingTheme::accent() {
  static const QColor color = QColor::fromRgbF(0.23f, 0.51f, 0.96f);
  return color;
}

QColor OnboardingTheme::marker() {
  static const QColor color = QColor::fromRgbF(0.95f, 0.30f, 0.36f);
  return color;
}

QColor OnboardingTheme::panel() {
  // The control background of the current palette (the base of input fields and lists).
  return QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor OnboardingTheme::stroke() {
  // A separator is the text colour at low opacity, so it reads on light and dark palettes alike.
  QColor line = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
  line.setAlphaF(0.15f);
  return line;
}

}  // namespace vm
