#pragma once
// The popover that gives a text shape its words: one dark line field under the shape. Return
// places the text and closes; any close (also a click outside) hands over what stands in the
// field, then calls onClose. Built, shown and closed once. Main thread only.
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vm {

class AnnotationTextPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 32;

  AnnotationTextPopover(const QString& text, std::function<void(const QString&)> onSubmit,
                        QWidget* parent = nullptr);

  std::function<void()> onClose;

  // Opens below `point` of `anchor` (widget coordinates), pointing up at it.
  void showRelativeTo(QWidget* anchor, QPointF point);
  QLineEdit* field() const { return field_; }

 protected:
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(const QString&)> onSubmit_;
  QLineEdit* field_ = nullptr;
  bool closed_ = false;
};

}  // namespace vm
