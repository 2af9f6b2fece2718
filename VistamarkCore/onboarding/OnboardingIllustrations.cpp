#include "onboarding/OnboardingIllustrations.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "core/SpotlightBlur.h"
#include "core/SystemColors.h"
#include "core/TextContrast.h"
#include "core/ToastIcon.h"
#include "onboarding/Keycap.h"
#include "onboarding/OnboardingTheme.h"
#include "onboarding/ShortcutKeys.h"

namespace vm {
namespace {

std::function<void(const IllustrationText&)>& textObserver() {
  static std::function<void(const IllustrationText&)> observer;
  return observer;
}

// The drawings are written the way they are described: rows and columns of pieces, each piece
// knowing its size and how to paint itself into a rectangle of that size. Sizes are in points
// (device-independent pixels), y grows downwards.
using PaintFn = std::function<void(QPainter&, const QRectF&)>;

struct Piece {
  QSizeF size;
  PaintFn paint;
};

// A piece placed over a container, `offset` from the container's centre.
struct Placed {
  QPointF offset;
  Piece piece;
};

// Symbols are drawn a little taller than the text size they are given, as symbol fonts are.
constexpr qreal kSymbolScale = 1.2;

QColor withAlpha(QColor colour, qreal alpha) {
  colour.setAlphaF(float(colour.alphaF() * alpha));
  return colour;
}

QColor primary() { return QApplication::palette().color(QPalette::Active, QPalette::WindowText); }
QColor windowBackground() {
  return QApplication::palette().color(QPalette::Active, QPalette::Window);
}
// The words in the drawings are 9 to 11 px: strokes that thin seldom reach their full colour
// once smoothed, so they are given some contrast beyond the 4.5:1 small text needs.
constexpr double kSmallWords = TextContrast::kSmallText + 1.0;

// Captions and arrows: the text colour at half strength, but readable on the drawing's panel and
// on the mock windows' bodies, where the captions stand.
QColor secondary() {
  QColor colour = TextContrast::readable(withAlpha(primary(), 0.5), OnboardingTheme::panel(), kSmallWords);
  return TextContrast::readable(colour, windowBackground(), kSmallWords);
}
QColor white() { return SystemColors::white().toQColor(); }
QColor black() { return QColor(Qt::black); }
QColor purple() { return SystemColors::purple().toQColor(); }
QColor orange() { return SystemColors::orange().toQColor(); }
QColor teal() { return SystemColors::teal().toQColor(); }

// The application's font at `size` points (device-independent pixels, like every size here).
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPixelSize(int(std::lround(size)));
  font.setWeight(weight);
  return font;
}

QFont monospacedFont(qreal size, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(int(std::lround(size)));
  font.setWeight(weight);
  return font;
}

// How much heavier a symbol's lines are than its regular weight, to match text of `weight`.
double symbolWeight(QFont::Weight weight) {
  if (weight >= QFont::Bold) return 1.45;
  if (weight >= QFont::DemiBold) return 1.3;
  if (weight >= QFont::Medium) return 1.12;
  return 1.0;
}

Piece text(const QString& words, const QFont& font, const QColor& colour) {
  const QFontMetricsF metrics(font);
  return {QSizeF(metrics.horizontalAdvance(words), metrics.height()),
          [=](QPainter& p, const QRectF& r) {
            p.setFont(font);
            p.setPen(colour);
            const int flags = Qt::AlignCenter | Qt::TextDontClip;
            p.drawText(r, flags, words);
            if (const auto& observer = textObserver())
              observer({words, p.device(), p.transform().mapRect(p.boundingRect(r, flags, words)), colour,
                        font.pixelSize()});
          }};
}

Piece symbol(const QString& name, qreal size, QFont::Weight weight, const QColor& colour) {
  const qreal side = std::round(size * kSymbolScale);
  return {QSizeF(side, side), [=](QPainter& p, const QRectF& r) {
            ToastIcon::paint(p, r, name, colour, Qt::transparent, symbolWeight(weight));
          }};
}

Piece empty(QSizeF size) {
  return {size, [](QPainter&, const QRectF&) {}};
}

// `piece` centred in a frame of exactly `size`; a side given as 0 keeps the piece's own. A piece
// larger than its frame spills over its edges.
Piece framed(Piece piece, QSizeF size) {
  if (size.width() <= 0) size.setWidth(piece.size.width());
  if (size.height() <= 0) size.setHeight(piece.size.height());
  return {size, [piece](QPainter& p, const QRectF& r) {
            const QPointF corner =
                r.center() - QPointF(piece.size.width(), piece.size.height()) / 2;
            piece.paint(p, QRectF(corner, piece.size));
          }};
}

void paintCentred(QPainter& p, const Piece& piece, QPointF centre) {
  piece.paint(p, QRectF(centre - QPointF(piece.size.width(), piece.size.height()) / 2, piece.size));
}

// Pieces side by side, `spacing` apart, centred vertically.
Piece row(qreal spacing, std::vector<Piece> pieces) {
  QSizeF size(0, 0);
  for (const Piece& piece : pieces) {
    size.rwidth() += piece.size.width();
    size.rheight() = std::max(size.height(), piece.size.height());
  }
  if (!pieces.empty()) size.rwidth() += spacing * qreal(pieces.size() - 1);
  return {size, [pieces = std::move(pieces), spacing](QPainter& p, const QRectF& r) {
            qreal x = r.left();
            for (const Piece& piece : pieces) {
              const qreal y = r.top() + (r.height() - piece.size.height()) / 2;
              piece.paint(p, QRectF(QPointF(x, y), piece.size));
              x += piece.size.width() + spacing;
            }
          }};
}

// Pieces one below the other, `spacing` apart, centred or at the leading edge.
Piece column(qreal spacing, std::vector<Piece> pieces, bool leading = false) {
  QSizeF size(0, 0);
  for (const Piece& piece : pieces) {
    size.rheight() += piece.size.height();
    size.rwidth() = std::max(size.width(), piece.size.width());
  }
  if (!pieces.empty()) size.rheight() += spacing * qreal(pieces.size() - 1);
  return {size, [pieces = std::move(pieces), spacing, leading](QPainter& p, const QRectF& r) {
            qreal y = r.top();
            for (const Piece& piece : pieces) {
              const qreal x = leading ? r.left() : r.left() + (r.width() - piece.size.width()) / 2;
              piece.paint(p, QRectF(QPointF(x, y), piece.size));
              y += piece.size.height() + spacing;
            }
          }};
}

// `across` on the left and on the right, `down` at the top and at the bottom.
Piece padded(Piece piece, qreal across, qreal down) {
  return {piece.size + QSizeF(2 * across, 2 * down),
          [piece, across, down](QPainter& p, const QRectF& r) {
            piece.paint(p, r.adjusted(across, down, -across, -down));
          }};
}

Piece padded(Piece piece, qreal all) { return padded(std::move(piece), all, all); }

// `piece` with something painted behind it and something over it, both in its rectangle.
Piece decorated(Piece piece, PaintFn behind, PaintFn over = {}) {
  return {piece.size, [piece, behind, over](QPainter& p, const QRectF& r) {
            if (behind) behind(p, r);
            piece.paint(p, r);
            if (over) over(p, r);
          }};
}

// A piece of `size` painting `layers` in order, each centred on it plus its offset.
Piece overlay(QSizeF size, std::vector<Placed> layers) {
  return {size, [layers = std::move(layers)](QPainter& p, const QRectF& r) {
            for (const Placed& layer : layers)
              paintCentred(p, layer.piece, r.center() + layer.offset);
          }};
}

QPainterPath roundedRect(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QPainterPath capsule(const QRectF& r) {
  return roundedRect(r, std::min(r.width(), r.height()) / 2);
}

PaintFn fillCapsule(QColor colour) {
  return [colour](QPainter& p, const QRectF& r) { p.fillPath(capsule(r), colour); };
}

PaintFn fillRounded(qreal radius, QColor colour) {
  return [radius, colour](QPainter& p, const QRectF& r) {
    p.fillPath(roundedRect(r, radius), colour);
  };
}

PaintFn strokeRounded(qreal radius, QPen pen) {
  return [radius, pen](QPainter& p, const QRectF& r) { p.strokePath(roundedRect(r, radius), pen); };
}

// A gradient from `from` at the rectangle's top-left corner to `to` at its bottom-right.
QLinearGradient diagonal(const QRectF& r, QColor from, QColor to) {
  QLinearGradient gradient(r.topLeft(), r.bottomRight());
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  return gradient;
}

// A rounded rectangle of `size`, filled by `fill` (given the rectangle) and stroked with `pen`.
Piece shape(QSizeF size, qreal radius, std::function<QBrush(const QRectF&)> fill,
            QPen pen = Qt::NoPen) {
  return {size, [=](QPainter& p, const QRectF& r) {
            const QPainterPath path = roundedRect(r, radius);
            if (fill) p.fillPath(path, fill(r));
            if (pen.style() != Qt::NoPen) p.strokePath(path, pen);
          }};
}

std::function<QBrush(const QRectF&)> solid(QColor colour) {
  return [colour](const QRectF&) { return QBrush(colour); };
}

Piece circle(qreal diameter, std::function<QBrush(const QRectF&)> fill, QPen pen = Qt::NoPen) {
  return shape(QSizeF(diameter, diameter), diameter / 2, std::move(fill), pen);
}

// A miniature application window of exactly `size`: body, title bar with a Linux desktop's
// window controls on its right (minimise, maximise, and close on a round backing) and its
// divider, and `layers` placed from the window's centre over it all.
Piece mockWindow(QSizeF size, std::vector<Placed> layers) {
  const Piece content = overlay(size, std::move(layers));
  return {size, [content](QPainter& p, const QRectF& r) {
            const QPainterPath body = roundedRect(r, 8);
            p.fillPath(body, windowBackground());
            p.strokePath(body, QPen(OnboardingTheme::stroke(), 1));

            constexpr qreal kTitleBarHeight = 20;
            constexpr qreal kButton = 12;  // the close button's backing
            const QPointF close(r.right() - 8 - kButton / 2, r.top() + kTitleBarHeight / 2);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(primary(), 0.12));
            p.drawEllipse(close, kButton / 2, kButton / 2);
            QPen glyph(secondary(), 1.2);
            glyph.setCapStyle(Qt::RoundCap);
            p.setPen(glyph);
            p.setBrush(Qt::NoBrush);
            constexpr qreal kArm = 2.5;
            p.drawLine(close + QPointF(-kArm, -kArm), close + QPointF(kArm, kArm));
            p.drawLine(close + QPointF(-kArm, kArm), close + QPointF(kArm, -kArm));
            const QPointF maximise = close - QPointF(18, 0);
            p.drawRect(QRectF(maximise - QPointF(3, 3), QSizeF(6, 6)));
            const QPointF minimise = maximise - QPointF(18, 0);
            p.drawLine(minimise + QPointF(-3, 3), minimise + QPointF(3, 3));
            p.restore();
            const qreal dividerY = r.top() + kTitleBarHeight + 0.5;
            p.setPen(QPen(OnboardingTheme::stroke(), 1));
            p.drawLine(QPointF(r.left() + 0.5, dividerY), QPointF(r.right() - 0.5, dividerY));

            content.paint(p, r);
          }};
}

// --- The drawings -------------------------------------------------------------------------

Piece pinBasics() {
  const Piece region =
      shape(QSizeF(92, 54), 4, solid(withAlpha(OnboardingTheme::accent(), 0.10)), [] {
        QPen dashed(OnboardingTheme::accent(), 2);
        dashed.setDashPattern({4.0 / 2, 3.0 / 2});  // in pen widths: 4 on, 3 off
        return dashed;
      }());
  const Piece badge = decorated(empty(QSizeF(22, 22)), [](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(OnboardingTheme::marker());
    p.drawEllipse(r);
    p.setFont(systemFont(12, QFont::Bold));
    p.setPen(white());
    p.drawText(r, Qt::AlignCenter, QStringLiteral("1"));
  });
  return padded(
      row(18, {mockWindow(QSizeF(200, 110), {{QPointF(12, 14), region}, {QPointF(58, -12), badge}}),
               symbol(QStringLiteral("arrow.right"), 16, QFont::DemiBold, secondary()),
               column(6, {symbol(QStringLiteral("doc.on.clipboard"), 26, QFont::Normal,
                                 OnboardingTheme::accent()),
                          text(QStringLiteral("Clipboard"), systemFont(10, QFont::Medium),
                               secondary())})}),
      16);
}

// The gradient of a spotlight tile, softened as the blurred background is. The blur lets
// the edges fade rather than smearing them outwards, and only this layer is blurred.
void paintTileGradient(QPainter& p, const QRectF& r, bool blurred) {
  const QLinearGradient gradient =
      diagonal(r, withAlpha(OnboardingTheme::accent(), 0.5), withAlpha(purple(), 0.4));
  if (!blurred) {
    p.fillRect(r, gradient);
    return;
  }
  constexpr qreal kSigma = 6;
  constexpr qreal kMargin = 3 * kSigma;
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QRectF layer = r.adjusted(-kMargin, -kMargin, kMargin, kMargin);
  QImage image((layer.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter layerPainter(&image);
    layerPainter.translate(-layer.topLeft());
    layerPainter.fillRect(r, gradient);
  }
  p.drawImage(layer, SpotlightBlur::blurOutside(image, {}, kSigma * ratio));
}

Piece beforeAfterTile(bool blurred, const QString& caption) {
  const Piece card =
      shape(QSizeF(34, 24), 4, solid(withAlpha(white(), 0.95)), QPen(OnboardingTheme::marker(), 2));
  const Piece picture = {QSizeF(96, 64), [blurred, card](QPainter& p, const QRectF& r) {
                           p.save();
                           p.setClipPath(roundedRect(r, 6), Qt::IntersectClip);
                           paintTileGradient(p, r, blurred);
                           paintCentred(p, card, r.center() + QPointF(14, -6));
                           p.restore();
                         }};
  return column(6, {picture, text(caption, systemFont(10, QFont::Medium), secondary())});
}

Piece spotlight() {
  return padded(row(14, {beforeAfterTile(false, QStringLiteral("Before")),
                         symbol(QStringLiteral("arrow.right"), 14, QFont::DemiBold, secondary()),
                         beforeAfterTile(true, QStringLiteral("After  (B)"))}),
                16);
}

Piece shortcutKeys(const QString& key) {
  const QPalette palette = QApplication::palette();
  return {QSizeF(Keycap::capSize(key, ShortcutKeys::needsWideCap(key))),
          [key, palette](QPainter& p, const QRectF& r) { Keycap::paintCap(p, r, key, palette); }};
}

Piece ocr() {
  const auto bar = [](qreal width) {
    return shape(QSizeF(width, 6), 2, solid(withAlpha(secondary(), 0.5)));
  };
  const Piece textBlock = decorated(padded(column(4, {bar(80), bar(60), bar(80)}, true), 10),
                                    fillRounded(6, windowBackground()),
                                    strokeRounded(6, QPen(OnboardingTheme::marker(), 2)));
  return padded(row(14, {textBlock, shortcutKeys(QStringLiteral("O")),
                         symbol(QStringLiteral("arrow.right"), 14, QFont::DemiBold, secondary()),
                         column(4, {symbol(QStringLiteral("text.viewfinder"), 24, QFont::Normal,
                                           OnboardingTheme::accent()),
                                    text(QStringLiteral("\"text\""),
                                         monospacedFont(11, QFont::Medium), secondary())})}),
                16);
}

Piece recording() {
  const QSizeF window(190, 108);
  const Piece border = shape(window, 8, {}, QPen(OnboardingTheme::marker(), 2.5));
  const Piece camera =
      decorated(circle(30,
                       [](const QRectF& r) {
                         QLinearGradient gradient(r.topLeft(), r.bottomLeft());
                         gradient.setColorAt(0, teal());
                         gradient.setColorAt(1, OnboardingTheme::accent());
                         return QBrush(gradient);
                       }),
                {}, [](QPainter& p, const QRectF& r) {
                  paintCentred(p, symbol(QStringLiteral("person.fill"), 13, QFont::Normal, white()),
                               r.center());
                  p.strokePath(capsule(r), QPen(white(), 2));
                });
  // The badge's capsule darkened as far as the red "REC" on it needs (on a light window body).
  const QColor badgeFill = TextContrast::readable(TextContrast::over(withAlpha(black(), 0.6), windowBackground()),
                                                  OnboardingTheme::marker(), kSmallWords);
  const Piece badge =
      decorated(padded(row(4, {circle(7, solid(OnboardingTheme::marker())),
                               text(QStringLiteral("REC"), systemFont(9, QFont::Bold),
                                    OnboardingTheme::marker())}),
                       6, 3),
                fillCapsule(badgeFill));
  return padded(
      mockWindow(window,
                 {{QPointF(0, 0), border}, {QPointF(76, 36), camera}, {QPointF(-64, -38), badge}}),
      16);
}

Piece presentDraw() {
  const Piece box = shape(QSizeF(62, 28), 4, {}, QPen(OnboardingTheme::marker(), 2));
  const Piece pointer =
      symbol(QStringLiteral("arrow.up.left"), 20, QFont::Bold, OnboardingTheme::accent());
  const Piece placed = shape(
      QSizeF(34, 24), 4, [](const QRectF& r) { return QBrush(diagonal(r, purple(), orange())); },
      QPen(withAlpha(white(), 0.85), 1));
  const Piece toolbar = decorated(
      padded(row(7, {symbol(QStringLiteral("scribble.variable"), 11, QFont::Normal, white()),
                     text(QStringLiteral("Drawing"), systemFont(10, QFont::DemiBold), white()),
                     text(QStringLiteral("·"), systemFont(13), withAlpha(white(), 0.5)),
                     symbol(QStringLiteral("photo"), 11, QFont::Normal, white())}),
             10, 4),
      fillCapsule(withAlpha(black(), 0.7)));
  return padded(column(10, {mockWindow(QSizeF(240, 84), {{QPointF(-54, 8), box},
                                                         {QPointF(-8, 0), pointer},
                                                         {QPointF(66, -8), placed}}),
                            toolbar}),
                12);
}

// A small capsule naming who drew a mark; its words in the tag's colour, made readable on the
// tinted capsule.
Piece roleTag(const QString& symbolName, const QString& label, const QColor& colour) {
  const QColor tint = withAlpha(colour, 0.18);
  const QColor ink = TextContrast::readable(colour, TextContrast::over(tint, windowBackground()), kSmallWords);
  return decorated(padded(row(3, {symbol(symbolName, 8, QFont::Bold, ink),
                                  text(label, systemFont(9, QFont::DemiBold), ink)}),
                          5, 2),
                   fillCapsule(tint));
}

Piece agentLoop() {
  const Piece agentBox = shape(QSizeF(74, 30), 4, {}, QPen(OnboardingTheme::accent(), 2));
  const Piece loop =
      symbol(QStringLiteral("arrow.triangle.2.circlepath"), 18, QFont::DemiBold, secondary());
  const Piece correction = decorated(
      padded(row(4, {symbol(QStringLiteral("pencil"), 9, QFont::Bold, white()),
                     text(QStringLiteral("not this one"), systemFont(10, QFont::Medium), white())}),
             7, 4),
      // The marker red deepened as far as the white words on it need.
      fillCapsule(TextContrast::readable(OnboardingTheme::marker(), white(), kSmallWords)));
  return mockWindow(
      QSizeF(300, 108),
      {{QPointF(-78, 12), agentBox},
       {QPointF(-78, -12),
        roleTag(QStringLiteral("sparkles"), QStringLiteral("agent"), OnboardingTheme::accent())},
       {QPointF(2, 6), loop},
       {QPointF(80, 22), correction},
       {QPointF(80, -2),
        roleTag(QStringLiteral("person.fill"), QStringLiteral("you"), OnboardingTheme::marker())}});
}

// The menu-bar drawing at `width` (its narrowest when smaller). Both rows end with a
// `pinSlot` column, a gap of 14, a `clockSlot` column and 14 of space, so the arrow stands
// exactly under the pin whatever the slots.
constexpr qreal kMenuBarPadding = 14;
constexpr qreal kMenuBarSpacing = 14;

Piece menuBarHint(qreal pinSlot, qreal clockSlot, qreal width) {
  const Piece pin = decorated(empty(QSizeF(pinSlot, pinSlot)), [](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(OnboardingTheme::accent(), 0.18));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.save();
    p.translate(r.center());
    p.rotate(35);  // clockwise on a y-down canvas
    paintCentred(p,
                 symbol(QStringLiteral("pin.fill"), 13, QFont::Normal, OnboardingTheme::accent()),
                 QPointF(0, 0));
    p.restore();
  });
  const Piece clock =
      framed(symbol(QStringLiteral("clock"), 12, QFont::Normal, secondary()), QSizeF(clockSlot, 0));
  const std::vector<Piece> barItems = {
      symbol(QStringLiteral("wifi"), 12, QFont::Normal, secondary()),
      symbol(QStringLiteral("battery.100"), 12, QFont::Normal, secondary()), pin, clock};
  const Piece arrow =
      framed(symbol(QStringLiteral("arrow.up"), 13, QFont::Bold, OnboardingTheme::accent()),
             QSizeF(pinSlot, 0));
  const std::vector<Piece> pointerItems = {arrow, empty(QSizeF(clockSlot, 0))};
  const Piece caption =
      text(QStringLiteral("It's up here — click it anytime"), systemFont(11), secondary());

  // A row pushed to the trailing edge of `rowWidth` by the flexible space before it.
  const auto trailingRow = [](const std::vector<Piece>& items, qreal rowWidth) {
    const Piece packed = row(kMenuBarSpacing, items);
    // At its narrowest the flexible space is 0 wide, still followed by the spacing.
    const qreal natural = packed.size.width() + kMenuBarSpacing + 2 * kMenuBarPadding;
    return Piece{QSizeF(std::max(rowWidth, natural), packed.size.height()),
                 [packed](QPainter& p, const QRectF& r) {
                   // Centred on the row's height even where a large pin slot overflows it.
                   const QPointF corner(r.right() - kMenuBarPadding - packed.size.width(),
                                        r.center().y() - packed.size.height() / 2);
                   packed.paint(p, QRectF(corner, packed.size));
                 }};
  };
  const qreal inner = std::max(0.0, width - 2 * kMenuBarPadding);
  Piece bar = trailingRow(barItems, inner);
  bar.size.setHeight(30);
  bar = decorated(bar, fillRounded(8, windowBackground()),
                  strokeRounded(8, QPen(OnboardingTheme::stroke(), 1)));
  Piece pointer = trailingRow(pointerItems, inner);
  const qreal across = std::max({bar.size.width(), pointer.size.width(), caption.size.width()});
  bar.size.setWidth(across);
  pointer.size.setWidth(across);
  return padded(column(8, {bar, pointer, caption}), kMenuBarPadding);
}

}  // namespace

void setIllustrationTextObserver(std::function<void(const IllustrationText&)> observer) {
  textObserver() = std::move(observer);
}

PinBasicsIllustration::PinBasicsIllustration(QWidget* parent) : IllustrationCanvas(parent) {}
QSizeF PinBasicsIllustration::contentSize() const { return pinBasics().size; }
void PinBasicsIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  pinBasics().paint(painter, area);
}

SpotlightIllustration::SpotlightIllustration(QWidget* parent) : IllustrationCanvas(parent) {}
QSizeF SpotlightIllustration::contentSize() const { return spotlight().size; }
void SpotlightIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  spotlight().paint(painter, area);
}

OCRIllustration::OCRIllustration(QWidget* parent) : IllustrationCanvas(parent) {}
QSizeF OCRIllustration::contentSize() const { return ocr().size; }
void OCRIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  ocr().paint(painter, area);
}

RecordingIllustration::RecordingIllustration(QWidget* parent) : IllustrationCanvas(parent) {}
QSizeF RecordingIllustration::contentSize() const { return recording().size; }
void RecordingIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  recording().paint(painter, area);
}

PresentDrawIllustration::PresentDrawIllustration(QWidget* parent) : IllustrationCanvas(parent) {}
QSizeF PresentDrawIllustration::contentSize() const { return presentDraw().size; }
void PresentDrawIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  presentDraw().paint(painter, area);
}

AgentLoopIllustration::AgentLoopIllustration(QWidget* parent) : IllustrationCanvas(parent) {}
QSizeF AgentLoopIllustration::contentSize() const { return agentLoop().size; }
void AgentLoopIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  agentLoop().paint(painter, area);
}

MenuBarHintIllustration::MenuBarHintIllustration(qreal pinSlot, qreal clockSlot, QWidget* parent)
    : IllustrationCanvas(parent), pinSlot_(pinSlot), clockSlot_(clockSlot) {}
QSizeF MenuBarHintIllustration::contentSize() const {
  return menuBarHint(pinSlot_, clockSlot_, 0).size;
}
void MenuBarHintIllustration::paintContent(QPainter& painter, const QRectF& area) const {
  menuBarHint(pinSlot_, clockSlot_, area.width()).paint(painter, area);
}

}  // namespace vm
