#pragma once
// A short notice at the top centre of every screen: an unmanaged panel that never takes the
// focus, lets clicks through to what lies below, stays for a while and fades out. Main thread only.
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "widgets/UnmanagedPanel.h"

#include <optional>
#include <vector>

class QScreen;
class QTimer;

namespace vm {

class ToastWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  static constexpr int kFadeMs = 400;
  static constexpr double kTopGap = 12;

  // Where things sit inside the toast, y down, in points.
  struct Layout {
    QSizeF size;
    double textWidth = 0;
    QRectF titleRect;
    std::optional<QRectF> subtitleRect;
    std::optional<QRectF> iconRect;  // the 28 x 28 icon view; only for icons we have
  };

  // One toast on each screen; returns at once.
  static void showRich(const QString& title, const std::optional<QString>& subtitle,
                       const std::optional<QString>& icon, double durationSeconds);
  static void show(const QString& title, double durationSeconds);
  using QWidget::show;
  // One toast on each screen that stays until dismiss() (a notice of work under way); returns
  // them.
  static std::vector<QPointer<ToastWindow>> showUntilDismissed(const QString& title,
                                                               const std::optional<QString>& subtitle,
                                                               const std::optional<QString>& icon);
  // Fades the toast out now.
  void dismiss();

  // The icon's colour: orange for a warning, red for a failure or a device that cannot be used,
  // green for the rest (what went well).
  static QColor iconColour(const QString& iconName);
  static QFont titleFont();
  static QFont subtitleFont();
  static Layout layoutFor(const QString& title, const std::optional<QString>& subtitle,
                          const std::optional<QString>& iconName);
  // Top-left corner of a toast of `size` on a screen with this visible frame (global points).
  static QPointF originOn(const QRectF& visibleFrame, const QSizeF& size);

  // The toast's own rectangle in global points (the window may be larger by its shadow).
  QRect toastGeometry() const;
  const Layout& layout() const { return layout_; }
  QString title() const { return title_; }
  std::optional<QString> subtitle() const { return subtitle_; }
  std::optional<QString> iconName() const { return iconName_; }
  QTimer* dismissTimer() const { return dismissTimer_; }
  bool isTranslucent() const { return translucent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ToastWindow(const QString& title, const std::optional<QString>& subtitle,
              const std::optional<QString>& iconName, QScreen* screen);
  void startDismissTimer(double durationSeconds);
  void fadeOut();

  QString title_;
  std::optional<QString> subtitle_;
  std::optional<QString> iconName_;
  Layout layout_;
  bool translucent_ = false;
  int margin_ = 0;  // room for the shadow around the toast
  QTimer* dismissTimer_ = nullptr;
  bool fading_ = false;
};

}  // namespace vm
