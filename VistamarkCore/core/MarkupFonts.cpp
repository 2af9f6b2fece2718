#include "core/MarkupFonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>

#include <mutex>

#include "core/Log.h"

namespace vm {
namespace {

constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Draw flags shared by measuring and drawing, so both lay the text out the same way.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;

QString& loadedFamily() {
  static QString family = QStringLiteral("DejaVu Sans");
  return family;
}

// A 72-dpi device: on it a point is a pixel, which makes point sizes pixel sizes.
const QImage& referenceDevice() {
  static const QImage image = [] {
    QImage made(1, 1, QImage::Format_ARGB32_Premultiplied);
    made.setDotsPerMeterX(2835);  // 72.009 dpi, which Qt rounds to 72
    made.setDotsPerMeterY(2835);
    return made;
  }();
  return image;
}

QFont makeFont(qreal pixelSize, QFont::Weight weight, int dpi) {
  MarkupFonts::ensureLoaded();
  QFont font(loadedFamily());
  font.setStyleHint(QFont::SansSerif);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setWeight(weight);
  font.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 72));
  return font;
}

}  // namespace

void MarkupFonts::ensureLoaded() {
  static std::once_flag once;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  std::call_once(once, [] {
    bool loaded = false;
    for (const char* path : {kRegularFile, kBoldFile}) {
      if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
      int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) {
        loadedFamily() = families.first();
        loaded = true;
      }
    }
    if (!loaded)
      Log::line(QStringLiteral("glimmerpad: DejaVu Sans not found, markup text uses the default font"));
  });
}

QString MarkupFonts::family() {
  ensureLoaded();
  return loadedFamily();
}

QFont MarkupFonts::font(qreal pixelSize, QFont::Weight weight, const QPaintDevice* device) {
  return makeFont(pixelSize, weight, device ? device->logicalDpiY() : 72);
}

void MarkupFonts::setFont(QPainter& painter, qreal pixelSize, QFont::Weight weight) {
  painter.setFont(font(pixelSize, weight, painter.device()));
}

QFontMetricsF MarkupFonts::metrics(qreal pixelSize, QFont::Weight weight) {
  return QFontMetricsF(makeFont(pixelSize, weight, 72), &referenceDevice());
}

QSizeF MarkupFonts::textSize(const QString& text, qreal pixelSize, QFont::Weight weight) {
  const qreal unbounded = 1e6;
  return metrics(pixelSize, weight)
      .boundingRect(QRectF(0, 0, unbounded, unbounded), kTextFlags, text)
      .size();
}

void MarkupFonts::drawText(QPainter& painter, QPointF topLeft, const QString& text) {
  const qreal unbounded = 1e6;
  painter.drawText(QRectF(topLeft, QSizeF(unbounded, unbounded)), kTextFlags, text);
}

}  // namespace vm
