/*
 * Loads the markup typeface on first need and does all measuring and drawing of markup text with
 * it. Fonts are built in one helper, which loads the faces first, and measuring and drawing share
 * flags and an oversized layout box. Drawing relies on the caller having set the painter's font,
 * through setFont, to the size and weight that were measured.
 */
#include "core/MarkupFonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <mutex>

#include "core/Log.h"

namespace vm {
namespace {

constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Draw flags shared by measuring and drawing, so both lay the text out the same way.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;

// Holds the expected name until ensureLoaded puts in the one the font file reports.
QString& loadedFamily() {
  static QString family = QStringLiteral("DejaVu Sans");
  return family;
}

QFont makeFont(qreal pixelSize, QFont::Weight weight) {
  MarkupFonts::ensureLoaded();
  QFont font(loadedFamily());
  font.setStyleHint(QFont::SansSerif);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setWeight(weight);
  // A pixel size must be a whole number above zero: 0.3 rounds to 0 and is raised to 1.
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  return font;
}

}  // namespace

void MarkupFonts::ensureLoaded() {
  static std::once_flag once;
  // Tested before call_once, so a call made before the application exists does not use up the
  // single attempt; a later one still loads the fonts.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  std::call_once(once, [] {
    bool loaded = false;
    for (const char* path : {kRegularFile, kBoldFile}) {
      if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
      int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      // A file that fails to load gives an id without families, so it is passed over like a
      // missing one. One face that loads is enough to keep the log line away.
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

QFont MarkupFonts::font(qreal pixelSize, QFont::Weight weight) {
  return makeFont(pixelSize, weight);
}

void MarkupFonts::setFont(QPainter& painter, qreal pixelSize, QFont::Weight weight) {
  painter.setFont(font(pixelSize, weight));
}

QFontMetricsF MarkupFonts::metrics(qreal pixelSize, QFont::Weight weight) {
  return QFontMetricsF(makeFont(pixelSize, weight));
}

QSizeF MarkupFonts::textSize(const QString& text, qreal pixelSize, QFont::Weight weight) {
  const qreal unbounded = 1e6;
  return metrics(pixelSize, weight)
      .boundingRect(QRectF(0, 0, unbounded, unbounded), kTextFlags, text)
      .size();
}

void MarkupFonts::drawText(QPainter& painter, QPointF topLeft, const QString& text) {
  // Painting clips to this rectangle, so it is made far larger than any label; alignment keeps the
  // text at its top-left corner.
  const qreal unbounded = 1e6;
  painter.drawText(QRectF(topLeft, QSizeF(unbounded, unbounded)), kTextFlags, text);
}

}  // namespace vm
