#pragma once
// A symbol of the wizard's pages ("pin.fill", "checkmark.circle.fill", ...) in one colour, drawn
// from the shipped drawings: dark strokes take the colour, white marks inside a symbol stay open.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace vm {

class OnboardingSymbol : public QWidget {
 public:
  // A square of `pixelSize`, the symbol turned `degrees` clockwise about its centre.
  OnboardingSymbol(const QString& name, int pixelSize, const QColor& colour, qreal degrees = 0,
                   QWidget* parent = nullptr);

  QString name() const { return name_; }
  QColor colour() const { return colour_; }
  // The symbol at `pixelSize` device-independent pixels; empty for an unknown name.
  static QPixmap pixmap(const QString& name, int pixelSize, const QColor& colour, qreal devicePixelRatio = 1);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  int pixelSize_;
  QColor colour_;
  qreal degrees_;
};

}  // namespace vm
