/*
 * Recolours the SVG drawings of the wizard's symbols and paints them, turned if asked. pixmap()
 * does the work from a name and can be used without a widget; paintEvent() calls it afresh on each
 * paint with the widget's current pixel ratio, so no finished picture is kept here. An unknown
 * name gives an empty pixmap, and the widget then shows nothing.
 */
#include "onboarding/OnboardingSymbol.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>

// Q_INIT_RESOURCE must not be used inside a namespace, hence a function outside vm.
static void initOnboardingResources() { Q_INIT_RESOURCE(onboarding); }

namespace vm {

OnboardingSymbol::OnboardingSymbol(const QString& name, int pixelSize, const QColor& colour, qreal degrees,
                                   QWidget* parent)
    : QWidget(parent), name_(name), pixelSize_(pixelSize), colour_(colour), degrees_(degrees) {
  setFixedSize(pixelSize, pixelSize);
  setAccessibleName(name);
}

QPixmap OnboardingSymbol::pixmap(const QString& name, int pixelSize, const QColor& colour, qreal devicePixelRatio) {
  static bool loaded = [] {
    initOnboardingResources();
    return true;
  }();
  (void)loaded;
  const QString path = QStringLiteral(":/onboarding/symbols/") + name + QStringLiteral(".svg");
  if (!QFile::exists(path)) return {};
  const int side = qMax(1, qRound(pixelSize * devicePixelRatio));
  QImage image = QIcon(path).pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
  // Darkness becomes coverage in the wanted colour; the drawings' white marks become holes.
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      // With an opaque colour, opaque black gives darkness 1 and alpha 255, a grey of 102 gives
      // 0.6 and alpha 153, and white gives 0 and vanishes.
      const double darkness = 1.0 - qGray(pixel) / 255.0;
      const int alpha = qRound(qAlpha(pixel) * darkness * colour.alphaF());
      line[x] = qRgba(colour.red(), colour.green(), colour.blue(), alpha);
    }
  }
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPixmap result = QPixmap::fromImage(image);
  result.setDevicePixelRatio(devicePixelRatio);
  return result;
}

void OnboardingSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(degrees_);
  // A turned symbol keeps inside its square.
  const int side = degrees_ == 0 ? pixelSize_ : qRound(pixelSize_ * 0.82);
  const QPixmap symbol = pixmap(name_, side, colour_, devicePixelRatioF());
  painter.drawPixmap(QRectF(-side / 2.0, -side / 2.0, side, side), symbol, QRectF(symbol.rect()));
}

}  // namespace vm
