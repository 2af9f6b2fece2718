/*
 * Draws the shared frame first, then passes the painter and a centred rectangle to the subclass's
 * paintContent. contentSize feeds both the minimum width asked of the layout and that rectangle,
 * so a subclass has one place to state its size.
 */
#include "onboarding/IllustrationCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "onboarding/OnboardingTheme.h"

namespace vm {
namespace {

constexpr qreal kCornerRadius = 12;

}  // namespace

IllustrationCanvas::IllustrationCanvas(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize IllustrationCanvas::sizeHint() const { return minimumSizeHint(); }

QSize IllustrationCanvas::minimumSizeHint() const {
  return QSize(int(std::ceil(contentSize().width())), kHeight);
}

void IllustrationCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // Inset by half the hairline so the whole line shows inside the widget.
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
  painter.fillPath(panel, OnboardingTheme::panel());
  painter.setPen(QPen(OnboardingTheme::stroke(), 1));
  painter.drawPath(panel);

  const QSizeF content = contentSize();
  // A drawing that doesn't stretch keeps its own width: in a band 400 wide, content 301 wide
  // starts at x = round(49.5) = 50. If the band is narrower than the content, the origin turns
  // negative and the drawing overhangs both sides equally.
  const qreal areaWidth =
      stretchesAcross() ? std::max(qreal(width()), content.width()) : content.width();
  // Whole-pixel origin, so the drawing's hairlines stay crisp.
  const QRectF area(std::round((width() - areaWidth) / 2),
                    std::round((height() - content.height()) / 2), areaWidth, content.height());
  painter.save();
  paintContent(painter, area);
  painter.restore();
}

}  // namespace vm
