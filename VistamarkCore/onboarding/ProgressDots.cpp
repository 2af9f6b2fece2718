/*
 * Draws the wizard's progress as a row of dots, with the current one larger and the finished and
 * upcoming ones in different colours. A move stores the old and new index, and painting blends
 * each dot's look between the two by the animation's progress. Without an animation the progress
 * is 1, so the new state is drawn outright.
 */
#include "onboarding/ProgressDots.h"

#include <QPainter>

#include <utility>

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

void ProgressDots::setCurrent(int index, bool animated, int durationMs) {
  if (animation_) animation_->stop();
  // A move begun during another starts from that one's target, which current_ already holds.
  // Without animation both indexes are equal.
  previous_ = animated ? current_ : index;
  current_ = index;
  if (animated && previous_ != current_) {
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
  }
  update();
}

qreal ProgressDots::progress() const { return isAnimating() ? animation_->currentValue().toReal() : 1.0; }

// One dot is large and the rest small: five dots need 4 * 13 + 8 = 60 pixels. The width also holds
// during a move between two dots, as one shrinks by what the other gains.
QSize ProgressDots::sizeHint() const {
  return QSize((count_ - 1) * (kDot + kSpacing) + kCurrentDot, kCurrentDot);
}

void ProgressDots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  auto look = [this](int dot, int current) {
    QColor colour = OnboardingTheme::accent();
    if (dot < current) {
      colour.setAlphaF(0.4f);
    } else if (dot > current) {
      colour = palette().color(QPalette::WindowText);
      colour.setAlphaF(0.25f * 0.6f);  // the secondary text colour, faded
    }
    return std::pair<qreal, QColor>(dot == current ? kCurrentDot : kDot, colour);
  };
  const qreal t = progress();
  qreal x = 0;
  for (int i = 0; i < count_; ++i) {
    auto [fromSide, from] = look(i, previous_);
    auto [toSide, to] = look(i, current_);
    // Halfway through a move, the dots being left and reached are both 7 pixels wide.
    const qreal side = fromSide + (toSide - fromSide) * t;
    painter.setBrush(QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                      from.greenF() + (to.greenF() - from.greenF()) * t,
                                      from.blueF() + (to.blueF() - from.blueF()) * t,
                                      from.alphaF() + (to.alphaF() - from.alphaF()) * t));
    painter.drawEllipse(QRectF(x, (height() - side) / 2.0, side, side));
    x += side + kSpacing;
  }
}

}  // namespace vm
