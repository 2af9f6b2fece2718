#include "screentext/ScreenIcons.h"

#include "screentext/CorrectionRules.h"
#include "screentext/Ink.h"
#include "screentext/LineBackground.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vm::screentext {

std::vector<QRect> withoutLabelIcons(const Pixels& px, std::vector<QRect> parts) {
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  std::vector<uint8_t> icon(parts.size(), 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const QRect c = parts[i];
    if (c.height() < 8 || c.height() > 64 || c.width() * 10 < c.height() * 6 || c.width() * 2 > c.height() * 3) {
      continue;
    }
    // The letters that follow it closely on its rows.
    std::vector<QRect> letters;
    int right = c.right(), tallest = 0;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      const QRect& p = parts[j];
      if (p.left() > right + std::max(2, c.height() / 2)) break;
      if (p.left() <= c.right() || p.center().y() < c.top() || p.center().y() > c.bottom() ||
          p.height() > c.height() || p.height() * 3 < c.height()) {
        continue;
      }
      letters.push_back(p);
      right = std::max(right, p.right());
      tallest = std::max(tallest, p.height());
    }
    if (letters.empty() || tallest * 5 < c.height() * 2 || right - c.right() < c.height() / 2) continue;
    // A glyph stands on the baseline of the marks after it, as tall as the letters beside it at
    // most, or beside punctuation that is no label (a colon in code: "0:"); an icon beside a label
    // is centred on it and reaches below.
    int baseline = INT32_MIN;
    for (const QRect& p : letters) baseline = std::max(baseline, p.bottom());
    const bool punctuation = std::all_of(letters.begin(), letters.end(), [&](const QRect& p) { return p.width() * 2 <= c.height(); });
    if (std::abs(c.bottom() - baseline) <= 1 && (c.height() <= tallest + 1 || punctuation)) continue;
    // Nor a glyph before marks no taller than two thirds of it whose lowest reaches a little below
    // its foot: a semicolon's or a comma's tail below the baseline it stands on ("= 0;").
    const bool smallMarks = std::all_of(letters.begin(), letters.end(), [&](const QRect& p) { return p.height() * 3 <= c.height() * 2; });
    if (smallMarks && c.bottom() < baseline && c.bottom() >= baseline - std::max(2, c.height() / 3)) continue;
    // Nor is a glyph as tall as the letters further along its words (a line number in an editor's
    // gutter before code that starts with small letters: "3 except (KeyError"); an icon is taller
    // than every letter of its label, a pixel taller than it too (a keyword "fn" before "main()",
    // whose "i" with its dot stands a row higher). The words go on while no gap is wider than its
    // height.
    int end = c.right();
    for (size_t j = i + 1; j < parts.size(); ++j) {
      const QRect& p = parts[j];
      if (p.center().y() < c.top() || p.center().y() > c.bottom()) continue;
      if (p.left() > end + c.height()) break;
      end = std::max(end, p.right());
      if (p.height() <= c.height() + 1 && p.width() <= 2 * c.height()) tallest = std::max(tallest, p.height());
    }
    // The background just around the letters (a button's shading changes from row to row, so
    // the most common colour inside their box may be the letters' own).
    QRect around;
    for (const QRect& p : letters) around |= p;
    around = around.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height());
    std::vector<QRgb> ring;
    for (int x = around.left(); x <= around.right(); ++x) {
      ring.push_back(px.at(x, around.top()));
      ring.push_back(px.at(x, around.bottom()));
    }
    for (int y = around.top(); y <= around.bottom(); ++y) {
      ring.push_back(px.at(around.left(), y));
      ring.push_back(px.at(around.right(), y));
    }
    const QRgb background = commonColour(ring);
    const QRgb text = inkColour(px, letters, background);
    int ink = 0, ofText = 0, tinted = 0;
    for (int y = c.top(); y <= c.bottom(); ++y) {
      for (int x = c.left(); x <= c.right(); ++x) {
        const QRgb p = px.at(x, y);
        if (channelDistance(p, background) <= 2 * kEdgeContrast) continue;
        ++ink;
        ofText += channelDistance(p, text) <= 2 * kEdgeContrast;
        tinted += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >=
                  kEdgeContrast;
      }
    }
    // Glyphs of one word drawn in one colour (a coloured name in code, "pat" of "pathlib" taller than
    // "hlib" for its descender) are no picture: an icon's colour differs from the letter beside it too.
    const QRgb own = inkColour(px, {c}, background);
    int apart = std::min(channelDistance(own, text), channelDistance(own, inkColour(px, {letters.front()}, background)));
    // Nor from the letter right before it: the last glyph of a coloured word ("1" of a prompt's
    // green "web01" before its white ":") is no picture either.
    for (size_t j = 0; j < i; ++j) {
      const QRect& p = parts[j];
      if (p.right() >= c.left() - std::max(2, c.height() / 2) && p.right() < c.center().x() && p.center().y() >= c.top() &&
          p.center().y() <= c.bottom()) {
        apart = std::min(apart, channelDistance(own, inkColour(px, {p}, background)));
      }
    }
    if (c.height() >= tallest + 2 && ink * 5 >= c.width() * c.height() && ofText * 8 < ink && tinted * 5 >= ink * 2 &&
        apart > 40) {
      icon[i] = 1;
    }
  }
  // An icon goes with the shapes drawn inside it (a check box's tick).
  std::vector<QRect> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool dropped = false;
    for (size_t j = 0; j < parts.size() && !dropped; ++j) dropped = icon[j] && parts[j].contains(parts[i]);
    if (!dropped) kept.push_back(parts[i]);
  }
  return kept;
}

bool isWindowChrome(const Pixels& px, const TextLine& line) {
  auto square = [](const QRect& r) { return std::max(r.width(), r.height()) * 4 <= std::min(r.width(), r.height()) * 5; };
  if (line.parts.size() == 1) {
    const QRect& part = line.parts.front();
    if (part.height() < kMinLineHeight) return false;
    // The background is what lies around the shape.
    const std::vector<QRgb> ring = pixelsAround(px, part);
    if (ring.empty()) return false;
    const Ink ink(px, part, commonColour(ring));
    const QRect b = ink.bounds(part);
    if (b.isNull()) return false;
    // An empty box with square corners alone: a terminal's hollow cursor, a resize grip in a
    // window's handle (read as "0").
    if (ink.emptyBox(b)) return true;
    if (part.height() < 8 || !square(b)) return false;
    if (ink.count(b) * 4 >= b.width() * b.height() * 3) return true;
    // Or an empty square: four straight sides ("O" and "0" are round at their corners).
    return ink.straightSides(b);
  }
  auto inside = [](const QRect& frame, const QRect& mark) {
    return frame != mark && frame.adjusted(1, 1, -1, -1).contains(mark);
  };
  bool framed = false;
  for (const QRect& part : line.parts) {
    const bool isFrame = square(part) && part.height() >= 8 &&
                         std::any_of(line.parts.begin(), line.parts.end(), [&](const QRect& p) { return inside(part, p); });
    framed = framed || isFrame;
    if (!isFrame && std::none_of(line.parts.begin(), line.parts.end(), [&](const QRect& p) { return inside(p, part); })) {
      return false;
    }
  }
  return framed;
}

// `lines` without window chrome (isWindowChrome) and the marks left out of them (lines left
// without parts), nor the other buttons of a title bar beside a window button found so: a square
// button ("□", found as chrome or taken out whole as a mark; `found` holds each line's box as
// grouped) has its neighbours on its row, single shapes no larger than it within its rows and a
// few of its widths away ("_" and "x"), for buttons of the same bar. A letter in a row of text has
// letters beside it and joins them.
std::vector<TextLine> withoutWindowButtons(const Pixels& px, std::vector<TextLine> lines, const std::vector<QRect>& found) {
  std::vector<uint8_t> gone(lines.size(), 0);
  std::vector<QRect> buttons;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool chrome = !lines[i].parts.empty() && CorrectionRules::on(CorrectionRule::WindowChrome) && isWindowChrome(px, lines[i]);
    gone[i] = lines[i].parts.empty() || chrome;
    const QRect& box = found[i];
    const bool square = box.height() >= 8 && std::max(box.width(), box.height()) * 4 <= std::min(box.width(), box.height()) * 5;
    if (gone[i] && square) buttons.push_back(box);
  }
  for (size_t b = 0; b < buttons.size(); ++b) {
    const QRect button = buttons[b];
    for (size_t i = 0; i < lines.size(); ++i) {
      const QRect& box = lines[i].box;
      if (gone[i] || lines[i].parts.size() != 1 || box.width() > button.width() + 2 || box.height() > button.height() + 2 ||
          box.top() < button.top() - 2 || box.bottom() > button.bottom() + 2) {
        continue;
      }
      const int gap = std::max(box.left() - button.right(), button.left() - box.right()) - 1;
      if (gap < 0 || gap > 4 * button.width()) continue;
      gone[i] = 1;
      buttons.push_back(button.translated(box.center().x() - button.center().x(), 0));
    }
  }
  std::vector<TextLine> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!gone[i]) kept.push_back(std::move(lines[i]));
  }
  return kept;
}

}  // namespace vm::screentext
