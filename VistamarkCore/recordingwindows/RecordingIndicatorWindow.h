#pragma once
// The red pill near the top of the main screen while the person records: the target label and
// the elapsed time, Pause/Resume and Stop. It only reports the buttons; its owner acts on them.
#include <QFont>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

#include "widgets/UnmanagedPanel.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vm {

class RecordingIndicatorWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  static constexpr int kHeight = 30;
  static constexpr int kTopGap = 8;

  // `elapsed` gives the seconds recorded so far, pauses left out; read twice a second.
  RecordingIndicatorWindow(const QString& appName, std::function<double()> elapsed);

  std::function<void()> onStop;
  std::function<void()> onPause;
  std::function<void()> onResume;

  bool isPaused() const { return paused_; }
  QString labelText() const;
  QPushButton* pauseButton() const { return pauseButton_; }
  QPushButton* stopButton() const { return stopButton_; }
  QColor pillColor() const;

  // "● Recording Safari  1:15 " or "⏸ Paused Safari  1:15 ".
  static QString labelFor(const QString& appName, bool paused, double elapsedSeconds);
  // The monospaced font of that line.
  static QFont labelFont();

  // Stops the clock and takes the pill off the screen.
  void stopAndClose();
  void refreshElapsed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void handlePause();

  QString appName_;
  std::function<double()> elapsed_;
  bool paused_ = false;
  QLabel* label_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QLabel* hint_ = nullptr;
  QTimer* timer_ = nullptr;
  QPointF dragOffset_;
};

}  // namespace vm
