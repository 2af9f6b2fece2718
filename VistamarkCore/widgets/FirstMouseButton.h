#pragma once
// A button that acts on the first click even when its window is not the active one, and never
// takes the keyboard focus or activates its window: palettes and toolbars sit in panels that
// must not pull focus away from the application the person works in.
//
// Besides the normal push-button look it can draw a flat "look" (background, corner radius,
// border, tinted icon), which the markup palette and the present toolbar use.
#include <QColor>
#include <QPushButton>

namespace vm {

class FirstMouseButton : public QPushButton {
  Q_OBJECT

 public:
  struct Look {
    QColor background = Qt::transparent;
    double cornerRadius = 0;
    QColor borderColor = Qt::transparent;
    double borderWidth = 0;
    QColor contentTint;              // invalid: the icon keeps its own colours
    bool scalesIconDown = true;      // shrink a too-large icon to fit, keeping its proportions
    bool operator==(const Look&) const = default;
  };

  explicit FirstMouseButton(QWidget* parent = nullptr);

  // Switches to the flat look (drawn by this button instead of the style).
  void setLook(const Look& look);
  const Look& look() const { return look_; }

  // A number the owner gives the button to tell which entry of a table it stands for.
  void setTag(int tag) { tag_ = tag; }
  int tag() const { return tag_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  bool hasLook_ = false;
  int tag_ = 0;
};

}  // namespace vm
