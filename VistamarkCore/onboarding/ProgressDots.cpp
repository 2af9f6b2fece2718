#include "onboarding/ProgressDots.h"

#include <QPainter>

#include "onboarding/OnboardingTheme.h"

namespace vm {
namespace {
constexpr int kSpacing = 7;
constexpr int kDot = 6;
constexpr int kCurrentDot = 8;
}  // namespace

ProgressDots::ProgressDots(int count, QWidget* parent) : QWidget(parent), count_(count) {
  setFixedSize(sizeHint());
}

void ProgressDots::setCurrent(int index) {
  current_ = index;
  update();
}

QSize ProgressDots::sizeHint() const {
  return QSize((count_ - 1) * (kDot + kSpacing) + kCurrentDot, kCurrentDot);
}

void ProgressDots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  qreal x = 0;
  for (int i = 0; i < count_; ++i) {
    const int side = i == current_ ? kCurrentDot : kDot;
    QColor colour = OnboardingTheme::accent();
    if (i < current_) {
      colour.setAlphaF(0.4f);
    } else if (i > current_) {
      colour = palette().color(QPalette::WindowText);
      colour.setAlphaF(0.25f * 0.6f);  // the secondary text colour, faded
    }
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(x, (height() - side) / 2.0, side, side));
    x += side + kSpacing;
  }
}

}  // namespace vm
