/*
 * Measures and paints a key cap through two static functions, which the widget itself also uses,
 * so a cap inside a larger drawing matches one placed in a layout. Both take their font from
 * labelFont, which keeps the measured width true to the painted text.
 */
#include "onboarding/Keycap.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "onboarding/OnboardingTheme.h"

namespace vm {
namespace {

constexpr qreal kMinHeight = 30;
constexpr qreal kMinNarrowWidth = 30;
constexpr qreal kMinWideWidth = 46;
constexpr qreal kNarrowPadding = 4;
constexpr qreal kWidePadding = 8;
constexpr qreal kCornerRadius = 7;

QFont labelFont() {
  // The desktop has no rounded face; the application's own sans-serif stands in.
  QFont font = QApplication::font();
  // Set in pixels, so the label keeps its size whatever size the application font has.
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

Keycap::Keycap(QString label, bool wide, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), wide_(wide) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Keycap::sizeHint() const { return capSize(label_, wide_); }

QSize Keycap::minimumSizeHint() const { return sizeHint(); }

// The minimum width applies to the text before padding is added: an empty narrow cap is 30 + 2 * 4
// = 38 wide, an empty wide one 46 + 2 * 8 = 62. Height gets no padding. Rounding up keeps a
// fractional text width from being cut.
QSize Keycap::capSize(const QString& label, bool wide) {
  const QFontMetricsF metrics(labelFont());
  const qreal textWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label);
  const qreal width = std::max(wide ? kMinWideWidth : kMinNarrowWidth, textWidth) +
                      2 * (wide ? kWidePadding : kNarrowPadding);
  const qreal height = std::max(kMinHeight, metrics.height());
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void Keycap::paintCap(QPainter& painter, const QRectF& box, const QString& label,
                      const QPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The cap keeps its bottom pixel free for the shadow it casts one point down.
  const QRectF cap = box.adjusted(0.5, 0.5, -0.5, -1.5);
  QPainterPath shape;
  shape.addRoundedRect(cap, kCornerRadius, kCornerRadius);

  // The shadow goes down first so the cap covers all but its lower edge. In a box 30 high the cap
  // ends at 28.5 and the shadow at 29.5, still inside.
  painter.fillPath(shape.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.18f));
  painter.fillPath(shape, palette.color(QPalette::Button));
  painter.setPen(QPen(OnboardingTheme::stroke(), 1));
  painter.drawPath(shape);

  painter.setFont(labelFont());
  painter.setPen(palette.color(QPalette::ButtonText));
  painter.drawText(cap, Qt::AlignCenter, label);
  painter.restore();
}

void Keycap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCap(painter, rect(), label_, palette());
}

}  // namespace vm
