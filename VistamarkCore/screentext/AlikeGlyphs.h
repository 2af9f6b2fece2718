#pragma once
// Letters and digits of proportional text across a whole screen. A toolkit draws a sign of one font
// and size with the same pixels wherever it sets it on a whole pixel (a table's column of sizes,
// a form's labels): where most glyphs of some pixels were read as one sign, the few read as
// another are misread ("458G" read "4586" beside "16G" and "32G").
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "screentext/ScreenTextCorrection.h"

namespace vm::screentext {

// The ink of one glyph: its box's pixels, each 0-255 with the glyph's darkest pixel as full ink
// (a word in another colour is lighter or darker as a whole).
struct GlyphInk {
  int width = 0, height = 0;
  std::vector<uint8_t> ink;
};

// One glyph of a line read as one letter or digit.
struct ReadGlyph {
  GlyphInk pixels;
  QString sign;
  int word = 0;  // which of the line's words
  int at = 0;    // where its sign stands in that word
};

// The words of one line as read, and the glyphs of their letters and digits that stand alone.
struct GlyphLine {
  QStringList asRead;
  QStringList words;  // as the glyphs like theirs tell
  std::vector<ReadGlyph> glyphs;
  bool changed = false;  // a glyph took the sign of the glyphs like it
};

// The glyphs of `words` (boxes in `line`'s pixels, dark text on white) read as one letter or digit
// each, whose ink stands apart from its neighbours' within the symbol's box.
GlyphLine glyphLineOf(const QImage& line, const std::vector<ScreenTextCorrection::Word>& words);

// Glyphs with the same pixels, on any of `lines`, hold the same sign: where at least three of them
// were read, more than half of them (two at least) as one sign, the others take it (never between
// signs a font may draw alike: "I" and "l", "O" and "0"). The words are rewritten and marked changed.
void settleAlikeGlyphs(const std::vector<GlyphLine*>& lines);

// `text` (the line's words as read, one space apart) with the words `line` rewrote; as it was when
// its words are not those the glyphs were taken from (a later check respelled one).
QString withSettledWords(const QString& text, const GlyphLine& line);

}  // namespace vm::screentext
