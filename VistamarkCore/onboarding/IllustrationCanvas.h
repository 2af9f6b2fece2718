#pragma once
// The framed band every set-up wizard drawing sits in: 150 high, as wide as the column it is
// placed in, a rounded panel with a hairline border, the drawing centred on it. Subclasses say
// how large their drawing is and paint it; the band does the rest.
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace vm {

class IllustrationCanvas : public QWidget {
 public:
  static constexpr int kHeight = 150;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  explicit IllustrationCanvas(QWidget* parent);

  // The drawing's size. A drawing that stretches takes the whole width of the band instead,
  // and this is its narrowest.
  virtual QSizeF contentSize() const = 0;
  virtual bool stretchesAcross() const { return false; }
  // Paints the drawing into `area`, a rectangle of the content's size centred on the band
  // (full width for a stretching drawing).
  virtual void paintContent(QPainter& painter, const QRectF& area) const = 0;

  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vm
