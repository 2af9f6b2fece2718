/*
 * Builds and runs the floating pill with the recording's target, its time and the Pause and Stop
 * buttons. The constructor lays everything out once at fixed positions; a timer then asks elapsed_
 * for the seconds and rewrites the label through labelFor. handlePause flips paused_, and the
 * label text, the ink and the pill colour follow from it. Stop only calls the owner's callback:
 * the pill stays up and keeps ticking until stopAndClose.
 */
#include "recordingwindows/RecordingIndicatorWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "core/PlatformStrings.h"
#include "core/SystemColors.h"

namespace vm {

QFont RecordingIndicatorWindow::labelFont() {
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  return font;
}

namespace {

QPushButton* pillButton(QWidget* parent, const QString& glyph, const QString& name) {
  auto* button = new QPushButton(glyph, parent);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolTip(name);
  button->setAccessibleName(name);
  return button;
}

// The pill's texts and buttons in `ink`: white on the red pill, near black on the orange one
// (white on orange would not read, 2:1).
void paintInk(QLabel* label, QLabel* hint, QPushButton* pause, QPushButton* stop, const QColor& ink) {
  const QString colour = ink.name();
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
  hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
  QColor pressed = ink;
  pressed.setAlpha(150);
  for (QPushButton* button : {pause, stop}) {
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                                         "QPushButton:pressed { color: rgba(%2,%3,%4,150); }")
                              .arg(colour)
                              .arg(pressed.red())
                              .arg(pressed.green())
                              .arg(pressed.blue()));
  }
}

QColor inkFor(bool paused) { return paused ? QColor(0x1d, 0x1d, 0x1f) : QColor(Qt::white); }

}  // namespace

QString RecordingIndicatorWindow::labelFor(const QString& appName, bool paused, double elapsedSeconds) {
  // Fractions are cut and negatives count as 0: 75.9 becomes 75 and shows as 1:15. Minutes do not
  // roll over into hours, so 3725 seconds shows as 62:05.
  const int64_t s = elapsedSeconds > 0 ? int64_t(elapsedSeconds) : 0;
  // The pause sign is U+2016: the installed monospaced font (DejaVu Sans Mono) has no U+23F8 and
  // would show an empty box.
  return (paused ? QStringLiteral("‖ Paused") : QStringLiteral("● Recording")) + QStringLiteral(" ") + appName +
         QStringLiteral("  ") + QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')) +
         QStringLiteral(" ");
}

RecordingIndicatorWindow::RecordingIndicatorWindow(const QString& appName, std::function<double()> elapsed)
    : UnmanagedPanel(false, Qt::WindowDoesNotAcceptFocus),
      appName_(appName),
      elapsed_(std::move(elapsed)) {
  setLayer(Layer::front);  // readable over the dimmed screen
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Glimmerpad Recording"));

  // Measured once for "00:00": a longer time does not widen the pill.
  const QFont labelFont = RecordingIndicatorWindow::labelFont();
  // The recording form is measured because it is the longer one; in a monospaced font the paused
  // text fits in the same width.
  const int w1 = QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("● Recording ") + appName +
                                                           QStringLiteral("  00:00 "));
  QFont hintFont;
  hintFont.setPixelSize(10);
  hintFont.setWeight(QFont::Medium);
  const QString hintText = PlatformStrings::globalHotkeyCombination(QStringLiteral("R"));
  const int w2 = QFontMetrics(hintFont).horizontalAdvance(QStringLiteral(" ") + hintText);
  // The pieces sit side by side: label to w1 + 20, Pause to w1 + 42, Stop from w1 + 46 to w1 + 68,
  // hint from w1 + 70 to w1 + w2 + 78. The total, w1 + w2 + 84, leaves 6 pixels at the right end,
  // so changing one offset means changing those after it and this sum.
  const int width = w1 + 44 + w2 + 40;

  label_ = new QLabel(this);
  label_->setFont(labelFont);
  label_->setGeometry(12, 4, w1 + 8, 22);
  pauseButton_ = pillButton(this, QStringLiteral("❚❚"), QStringLiteral("Pause"));
  pauseButton_->setGeometry(w1 + 20, 4, 22, 22);
  stopButton_ = pillButton(this, QStringLiteral("■"), QStringLiteral("Stop"));
  stopButton_->setGeometry(w1 + 46, 4, 22, 22);
  hint_ = new QLabel(hintText, this);
  hint_->setFont(hintFont);
  // In the same ink as the rest: faded, it would not read on the pill (2.3:1).
  hint_->setGeometry(w1 + 70, 6, w2 + 8, 18);
  paintInk(label_, hint_, pauseButton_, stopButton_, inkFor(false));
  connect(pauseButton_, &QPushButton::clicked, this, [this] { handlePause(); });
  connect(stopButton_, &QPushButton::clicked, this, [this] {
    if (onStop) onStop();
  });

  // Centred near the top of the main screen's free area.
  QRect area;
  if (QScreen* primary = QGuiApplication::primaryScreen()) area = primary->availableGeometry();
  setGeometry(area.center().x() - width / 2, area.top() + kTopGap, width, kHeight);

  label_->setText(labelFor(appName_, false, 0));
  timer_ = new QTimer(this);
  // Two ticks a second, so a new second appears at most about half a second late.
  timer_->setInterval(500);
  connect(timer_, &QTimer::timeout, this, [this] { refreshElapsed(); });
  timer_->start();
}

QString RecordingIndicatorWindow::labelText() const { return label_->text(); }

QColor RecordingIndicatorWindow::pillColor() const {
  return (paused_ ? SystemColors::orange() : SystemColors::red()).withAlpha(0.9).toQColor();
}

void RecordingIndicatorWindow::refreshElapsed() {
  label_->setText(labelFor(appName_, paused_, elapsed_ ? elapsed_() : 0));
}

void RecordingIndicatorWindow::handlePause() {
  // Flipped before the callback, so an owner that asks isPaused there gets the new state. The
  // label is refreshed after it, with the time as the owner's pause or resume left it. Members are
  // still used once the callback returns, so it must not delete the pill.
  paused_ = !paused_;
  if (paused_) {
    pauseButton_->setText(QStringLiteral("▶"));
    pauseButton_->setToolTip(QStringLiteral("Resume"));
    pauseButton_->setAccessibleName(QStringLiteral("Resume"));
    if (onPause) onPause();
  } else {
    pauseButton_->setText(QStringLiteral("❚❚"));
    pauseButton_->setToolTip(QStringLiteral("Pause"));
    pauseButton_->setAccessibleName(QStringLiteral("Pause"));
    if (onResume) onResume();
  }
  paintInk(label_, hint_, pauseButton_, stopButton_, inkFor(paused_));
  update();
  refreshElapsed();
}

void RecordingIndicatorWindow::stopAndClose() {
  timer_->stop();
  hide();
}

void RecordingIndicatorWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  // A radius of half the height, 15 of 30, makes each end a half circle.
  pill.addRoundedRect(QRectF(rect()), kHeight / 2.0, kHeight / 2.0);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Wipes the corners outside the pill to transparent; the mode set next blends the pill's
  // smoothed edge.
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillPath(pill, pillColor());
}

// Unmanaged, so no window manager moves it: dragging the pill's background does.
void RecordingIndicatorWindow::mousePressEvent(QMouseEvent* event) {
  // Remembers the grip point inside the pill: pressed at (500, 20) with the pill at (400, 8), the
  // offset is (100, 12), and moving to (530, 40) puts the pill at (430, 28).
  if (event->button() == Qt::LeftButton) dragOffset_ = event->globalPosition() - QPointF(pos());
}

void RecordingIndicatorWindow::mouseMoveEvent(QMouseEvent* event) {
  // A move event names no single button, hence buttons(). Global positions are needed, since local
  // ones shift as the pill itself moves.
  if (event->buttons() & Qt::LeftButton) move((event->globalPosition() - dragOffset_).toPoint());
}

}  // namespace vm
