#pragma once
// The content of the present-and-draw toolbar. The canvases never take the keyboard, so this
// view holds the mode's keys: Return or Enter saves, Backspace or Delete deletes a mark, Escape
// exits, Ctrl+S (with any other modifiers) saves. The keys act alike in drawing and
// click-through. A drag on its background moves the toolbar.
#include <QPoint>
#include <QWidget>

#include <optional>

namespace vm {

class PresentDrawController;

class PalettePanelContentView : public QWidget {
  Q_OBJECT

 public:
  PalettePanelContentView(PresentDrawController& controller, QWidget* parent);

  // What a key does; none for keys passed on.
  enum class KeyAction { save, removeMark, exit };
  static std::optional<KeyAction> actionForKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  PresentDrawController& controller_;
  QPoint dragOffset_;
};

}  // namespace vm
