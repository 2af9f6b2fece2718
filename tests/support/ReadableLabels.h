#pragma once
// Whether the texts of a widget are readable where they are drawn: every visible label of the
// widget is rendered, its background read from the pixels (the colour most of its area has) and
// its text measured two ways against it, each by the WCAG 2 contrast formula: the colour the
// label is drawn with (its palette's foreground at its own opacity over that background), and the
// strongest pixel of its glyphs. Text a person must read needs 4.5:1, text of 18 px and more 3:1.
#include <QColor>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace glimmerpad_test {

inline double luminanceOf(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrastOf(QColor a, QColor b) {
  const double la = luminanceOf(a), lb = luminanceOf(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct LabelContrast {
  std::string text;
  int pixelSize = 0;
  double drawnWith = 0;  // the label's own colour over its background
  double inked = 0;      // the strongest glyph pixel against the background
  double needed = 0;
  QColor background;
  bool readable() const { return drawnWith >= needed && inked >= needed - 0.05; }
};

// The colour most pixels of `area` have.
inline QColor dominantColour(const QImage& shot, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y) | 0xff000000u];
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > most) best = it.key(), most = it.value();
  return QColor::fromRgb(best);
}

// A text drawn in `ink` over `area` of `shot` (the area its glyphs stand in), measured.
inline LabelContrast measureText(const QImage& shot, QRect area, std::string text, int pixelSize, QColor ink) {
  LabelContrast measured;
  area &= shot.rect();
  measured.text = std::move(text);
  measured.pixelSize = pixelSize;
  measured.needed = measured.pixelSize >= 18 ? 3.0 : 4.5;
  if (area.isEmpty()) return measured;
  measured.background = dominantColour(shot, area);
  const double a = ink.alphaF();
  const QColor bg = measured.background;
  const QColor shown = QColor::fromRgbF(float(ink.redF() * a + bg.redF() * (1 - a)),
                                        float(ink.greenF() * a + bg.greenF() * (1 - a)),
                                        float(ink.blueF() * a + bg.blueF() * (1 - a)));
  measured.drawnWith = contrastOf(shown, bg);
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      measured.inked = std::max(measured.inked, contrastOf(shot.pixelColor(x, y), bg));
  return measured;
}

// Every visible label of `top` with a text, measured as drawn in `top` (shown on the screen).
inline std::vector<LabelContrast> labelContrasts(QWidget& top) {
  const QImage shot = top.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal scale = shot.width() / qreal(std::max(1, top.width()));
  std::vector<LabelContrast> result;
  for (QLabel* label : top.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&top) || label->text().trimmed().isEmpty()) continue;
    // Only the part on show: a page that scrolls clips its labels.
    const QRect visible = label->visibleRegion().boundingRect();
    if (visible.isEmpty()) continue;
    QRect area(label->mapTo(&top, visible.topLeft()) * scale, visible.size() * scale);
    area &= shot.rect();
    if (area.isEmpty()) continue;
    result.push_back(measureText(shot, area, label->text().toStdString(), QFontInfo(label->font()).pixelSize(),
                                 label->palette().color(label->foregroundRole())));
  }
  return result;
}

}  // namespace glimmerpad_test
