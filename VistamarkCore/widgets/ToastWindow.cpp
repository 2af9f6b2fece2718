/*
 * Builds, places, paints and fades short notices, one window per screen. layoutFor() measures the
 * text once, the constructor sizes the window from that layout, and paintEvent() draws from the
 * same layout, so the three must agree on fonts and paddings. Whether the toast is translucent is
 * settled at construction and decides the shadow margin, the window mask and the background. A
 * toast owns itself: a timer or dismiss() leads to fadeOut(), which deletes the window when the
 * animation ends, so callers hold QPointers.
 */
#include "widgets/ToastWindow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/ToastIcon.h"
#include "platform/CompositorInfo.h"

namespace vm {
namespace {

constexpr double kCornerRadius = 12;
constexpr double kIconView = 28;
constexpr double kIconGlyph = 18;
// The shadow spreads 10 points and is shifted 2 down, so it needs 12 below the toast; a margin
// smaller than that would cut it off.
constexpr int kShadowMargin = 14;

const QColor kBackground = QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.95f);
// Without a compositor the background cannot let the desktop through: the same grey, opaque.
const QColor kOpaqueBackground = QColor::fromRgbF(0.12f, 0.12f, 0.12f, 1.0f);
const QColor kBorder = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.4f);
const QColor kSubtitle = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f);
const QColor kIconGreen = QColor(0x34, 0xc7, 0x59);
const QColor kIconOrange = QColor(0xff, 0x9f, 0x0a);
const QColor kIconRed = QColor(0xff, 0x45, 0x3a);
const QColor kIconBlue = QColor(0x0a, 0x84, 0xff);

// Whether a compositor shows see-through windows; without a compositor known, it does not.
bool compositing() {
  auto compositor = CompositorInfo::shared();
  return compositor && compositor->isCompositing();
}

}  // namespace

QColor ToastWindow::iconColour(const QString& iconName) {
  // The colour says what kind of news it is: green only for what went well.
  static const std::map<QString, QColor> colours = {
      {QStringLiteral("exclamationmark.triangle.fill"), kIconOrange},
      {QStringLiteral("xmark.circle.fill"), kIconRed},
      {QStringLiteral("video.slash"), kIconRed},
      {QStringLiteral("mic.slash"), kIconRed},
      {QStringLiteral("clock"), kIconBlue},  // work still under way
  };
  const auto it = colours.find(iconName);
  // Names missing from the table come out green, so a new warning or failure icon needs an entry
  // above.
  return it == colours.end() ? kIconGreen : it->second;
}

QFont ToastWindow::titleFont() {
  QFont font = QApplication::font();
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont ToastWindow::subtitleFont() {
  QFont font = QApplication::font();
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

ToastWindow::Layout ToastWindow::layoutFor(const QString& title,
                                           const std::optional<QString>& subtitle,
                                           const std::optional<QString>& iconName) {
  // Must be the fonts paintEvent() draws with, or the text could outgrow its rectangle.
  QFontMetricsF titleMetrics(titleFont());
  const double tw = titleMetrics.horizontalAdvance(title);
  const double th = titleMetrics.height();
  double sw = 0, sh = 0;
  if (subtitle) {
    QFontMetricsF subtitleMetrics(subtitleFont());
    sw = subtitleMetrics.horizontalAdvance(*subtitle);
    sh = subtitleMetrics.height();
  }
  Layout layout;
  // A title 100.3 wide and no wider subtitle give 101 + 8 = 109; the toast is then 149 wide
  // without an icon name and 187 with one.
  layout.textWidth = std::ceil(std::max(tw, sw)) + 8;
  // An unknown icon name still reserves the icon's room.
  double width = layout.textWidth + 40 + (iconName ? kIconView + 10 : 0);
  // 12 above, 12 below and 4 between the lines: heights of 18 and 15 give 61, with the title
  // ending at 30 and the subtitle starting at 34.
  double height = th + 24 + (subtitle ? sh + 4 : 0);
  layout.size = QSizeF(width, height);

  double textX = 20;
  if (iconName && ToastIcon::exists(*iconName)) {
    layout.iconRect = QRectF(20, (height - kIconView) / 2, kIconView, kIconView);
    // 20 of padding, the 28 wide icon view and a gap of 10. For an unknown icon the text stays at
    // 20 and the reserved 38 points are left empty on the right.
    textX = 58;
  }
  // Title above the subtitle: both 12 points in from their edge of the toast.
  layout.titleRect = QRectF(textX, 12, layout.textWidth, th);
  if (subtitle) layout.subtitleRect = QRectF(textX, height - 12 - sh, layout.textWidth, sh);
  return layout;
}

QPointF ToastWindow::originOn(const QRectF& visibleFrame, const QSizeF& size) {
  // A toast 300 wide on a visible frame 1920 wide at (0, 0) gets its corner at (810, 12).
  return QPointF(visibleFrame.center().x() - size.width() / 2, visibleFrame.top() + kTopGap);
}

void ToastWindow::showRich(const QString& title, const std::optional<QString>& subtitle,
                           const std::optional<QString>& icon, double durationSeconds) {
  for (const QPointer<ToastWindow>& toast : showUntilDismissed(title, subtitle, icon))
    toast->startDismissTimer(durationSeconds);
}

std::vector<QPointer<ToastWindow>> ToastWindow::showUntilDismissed(const QString& title,
                                                                   const std::optional<QString>& subtitle,
                                                                   const std::optional<QString>& icon) {
  QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty() && QGuiApplication::primaryScreen())
    screens.append(QGuiApplication::primaryScreen());
  std::vector<QPointer<ToastWindow>> shown;
  for (QScreen* screen : screens) {
    // Created without a parent; fadeOut() deletes it, which turns the returned pointer null.
    auto* toast = new ToastWindow(title, subtitle, icon, screen);
    toast->QWidget::show();
    toast->raise();
    shown.emplace_back(toast);
  }
  return shown;
}

void ToastWindow::dismiss() {
  // A second dismiss(), or one after the timer fired, finds no timer here because fadeOut() has
  // cleared the pointer.
  if (dismissTimer_) {
    dismissTimer_->stop();
    dismissTimer_->deleteLater();
  }
  fadeOut();
}

void ToastWindow::show(const QString& title, double durationSeconds) {
  showRich(title, std::nullopt, std::nullopt, durationSeconds);
}

ToastWindow::ToastWindow(const QString& title, const std::optional<QString>& subtitle,
                         const std::optional<QString>& iconName, QScreen* screen)
    : UnmanagedPanel(compositing(),
                     Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint),
      title_(title),
      subtitle_(subtitle),
      iconName_(iconName),
      layout_(layoutFor(title, subtitle, iconName)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("ToastWindow"));
  setLayer(Layer::front);  // readable over a panel that covers the screen (the recording picker)

  // Read from the attribute the base constructor set, so that the margin, mask and painting all
  // follow the one answer compositing() gave.
  translucent_ = testAttribute(Qt::WA_TranslucentBackground);
  margin_ = translucent_ ? kShadowMargin : 0;

  const QSize toastSize(int(std::ceil(layout_.size.width())), int(std::ceil(layout_.size.height())));
  const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
  const QPointF origin = originOn(visible, layout_.size);
  if (screen) setScreen(screen);
  // The window grows by the margin on each side while the toast stays put: an origin of (810, 12)
  // with a margin of 14 puts the window at (796, -2). toastGeometry() takes the margin off again.
  setGeometry(int(std::lround(origin.x())) - margin_, int(std::lround(origin.y())) - margin_,
              toastSize.width() + 2 * margin_, toastSize.height() + 2 * margin_);
  if (!translucent_) {
    // Rounded corners through the window's shape, since nothing can be see-through.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(toastSize)), kCornerRadius, kCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
  }
}

QRect ToastWindow::toastGeometry() const {
  return geometry().adjusted(margin_, margin_, -margin_, -margin_);
}

void ToastWindow::startDismissTimer(double durationSeconds) {
  // A child of the window: destroying the toast early stops the timer with it.
  dismissTimer_ = new QTimer(this);
  dismissTimer_->setSingleShot(true);
  connect(dismissTimer_, &QTimer::timeout, this, &ToastWindow::fadeOut);
  // Rounds to the nearest millisecond; a negative duration counts as 0, so the fade starts as soon
  // as events are processed.
  dismissTimer_->start(int(std::max(0.0, durationSeconds) * 1000.0 + 0.5));
}

void ToastWindow::fadeOut() {
  // Both the timer and dismiss() can lead here; only the first call starts a fade, so the window
  // is not deleted twice.
  if (fading_) return;
  fading_ = true;
  dismissTimer_ = nullptr;  // it has fired; it goes with the window
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(kFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, [this] {
    hide();
    deleteLater();
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box(margin_, margin_, std::ceil(layout_.size.width()),
                   std::ceil(layout_.size.height()));

  if (translucent_) {
    // Source mode replaces the old pixels; blending a transparent colour over them would change
    // nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Soft shadow, 2 points below the toast, fading out over 10 points.
    p.setPen(Qt::NoPen);
    for (int i = 10; i >= 1; --i) {
      // Alpha runs from 1 at the outermost ring (i = 10) to 15 at the innermost (i = 1). The rings
      // overlap, so the shadow darkens towards the toast.
      p.setBrush(QColor(0, 0, 0, int(0.3 * 255 * (11 - i) / 10.0 / 10.0 * 2)));
      p.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i, i, i), kCornerRadius + i,
                        kCornerRadius + i);
    }
  }
  const QColor background = translucent_ ? kBackground : kOpaqueBackground;
  p.setBrush(background);
  p.setPen(QPen(kBorder, 0.5));
  // Inset by half the 0.5 pen width, so the border's outer edge lies on the box and is not
  // clipped.
  p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius, kCornerRadius);

  const QPointF offset(margin_, margin_);
  if (layout_.iconRect) {
    const QRectF view = layout_.iconRect->translated(offset);
    const double inset = (kIconView - kIconGlyph) / 2;
    // iconRect is set only when there is an icon name, so iconName_ holds a value here. The inset
    // of 5 centres the 18 point glyph in the 28 point view.
    ToastIcon::paint(p, view.adjusted(inset, inset, -inset, -inset), *iconName_, iconColour(*iconName_),
                     kOpaqueBackground);
  }
  p.setFont(titleFont());
  p.setPen(Qt::white);
  const auto oneLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  p.drawText(layout_.titleRect.translated(offset), oneLine, title_);
  if (subtitle_ && layout_.subtitleRect) {
    p.setFont(subtitleFont());
    p.setPen(kSubtitle);
    p.drawText(layout_.subtitleRect->translated(offset), oneLine, *subtitle_);
  }
}

}  // namespace vm
