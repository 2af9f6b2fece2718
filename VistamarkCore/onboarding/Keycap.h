#pragma once
// One keyboard key drawn as a small rounded cap with its label, as the set-up wizard shows
// shortcuts. Stateless: it only paints.
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace vm {

class Keycap : public QWidget {
 public:
  // A wide cap suits a word ("Drag"), a narrow one a single key ("⌘", "O"); a longer label
  // widens either.
  Keycap(QString label, bool wide, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  bool isWide() const { return wide_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The cap as drawings paint it without a widget: its size, and the cap painted into `box`
  // (of that size) with the colours of `palette`.
  static QSize capSize(const QString& label, bool wide);
  static void paintCap(QPainter& painter, const QRectF& box, const QString& label,
                       const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  bool wide_;
};

}  // namespace vm
