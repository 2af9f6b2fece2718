#pragma once
// The note popover of a region: a small dark multi-line field under the region. Return saves and
// closes, Shift-Return breaks the line; any close (also a click outside) saves what stands in the
// field, then calls onClose. Built, shown and closed once. Main thread only.
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

#include "annotate/Marker.h"

class QLabel;
class QPlainTextEdit;

namespace vm {

class MarkerPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 280;
  static constexpr int kHeight = 70;

  MarkerPopover(const Marker& marker, std::function<void(const QString&)> onSubmit,
                QWidget* parent = nullptr);

  std::function<void()> onClose;

  // Opens below `point` of `anchor` (widget coordinates), pointing up at it.
  void showRelativeTo(QWidget* anchor, QPointF point);
  QPlainTextEdit* textView() const { return textView_; }
  QLabel* hintLabel() const { return hint_; }
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(const QString&)> onSubmit_;
  QLabel* hint_ = nullptr;
  QPlainTextEdit* textView_ = nullptr;
  bool closed_ = false;
};

}  // namespace vm
