#pragma once
// The note popover of a region: a small dark multi-line field under the region. Return saves and
// closes, Shift-Return breaks the line; any close (also a press outside) saves what stands in the
// field, then calls onClose. Built, shown and closed once. Main thread only.
#include <QString>

#include <functional>

#include "annotate/Marker.h"
#include "widgets/InlinePopover.h"

class QLabel;
class QPlainTextEdit;

namespace vm {

class MarkerPopover : public InlinePopover {
  Q_OBJECT

 public:
  static constexpr int kWidth = 280;
  static constexpr int kHeight = 70;

  // `canvas`: the canvas the popover floats in.
  MarkerPopover(const Marker& marker, std::function<void(const QString&)> onSubmit,
                QWidget* canvas);

  QPlainTextEdit* textView() const { return textView_; }
  QLabel* hintLabel() const { return hint_; }
  QString text() const;

 protected:
  QWidget* editor() const override;
  void commit() override;
  void didShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> onSubmit_;
  QLabel* hint_ = nullptr;
  QPlainTextEdit* textView_ = nullptr;
};

}  // namespace vm
