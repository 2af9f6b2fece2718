#pragma once
// The popover that gives a text shape its words: one dark line field under the shape. Return
// places the text and closes; any close (also a press outside) hands over what stands in the
// field, then calls onClose. Built, shown and closed once. Main thread only.
#include <QString>

#include <functional>

#include "widgets/InlinePopover.h"

class QLineEdit;

namespace vm {

class AnnotationTextPopover : public InlinePopover {
  Q_OBJECT

 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 32;

  // `canvas`: the canvas the popover floats in.
  AnnotationTextPopover(const QString& text, std::function<void(const QString&)> onSubmit,
                        QWidget* canvas);

  QLineEdit* field() const { return field_; }

 protected:
  QWidget* editor() const override;
  void commit() override;
  void didShow() override;

 private:
  std::function<void(const QString&)> onSubmit_;
  QLineEdit* field_ = nullptr;
};

}  // namespace vm
