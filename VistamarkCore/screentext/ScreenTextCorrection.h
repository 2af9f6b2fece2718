#pragma once
// Mends the misreadings that text hinted to whole pixels provokes in a recognizer trained on
// print, in words the recognizer itself is unsure of. Hinting without antialiasing moves glyph
// edges by up to a pixel, so the pixels themselves can say something else than the text:
//  - "r" beside "n" touch and make an "m" ("Waming"): a word that is no word, but becomes one
//    with "rn" for "m" (or "m" for "rn"), takes that spelling;
//  - a gap inside a word grows to over half a word space ("Sav ed"): two unsure neighbouring words
//    whose gap is narrower than every other word gap of the line and clearly narrower than the
//    usual one, and that together make a word of the dictionary or are pieces of a path
//    ("/home/hu go/shared"), are one word;
//  - a bitmap font's period is a small cross or square that the recognizer takes for a comma
//    once enlarged ("2,14,1"): a comma whose mark is mirror-symmetric and no taller than wide,
//    and for which the recognizer also considered a period, is a period (a comma always has a
//    tail to one side, or is taller than wide); likewise a semicolon whose two marks are alike
//    is a colon ("DRIVE;");
//  - a line in a fixed-pitch font (a terminal, code, a monospaced table cell) puts each character in
//    a cell of one width, so its word spaces are its empty cells; the recognizer, trained on
//    proportional print, takes the wide sides of narrow glyphs for spaces ("notes .txt",
//    "root@box :~#") and an underscore or a tilde alone in its cell for one ("photo 0042"). Such a
//    line is spaced by its cells, and a cell whose ink is an underscore or a tilde the recognizer
//    left out or misread gets that sign, as does a dollar sign read as "s" (its faint stroke out of
//    both ends of the S); cells with the same pixels (in any colour) hold the same sign, so where
//    most of them were read as one sign the others take it, and a cell read "6", "8" or "9" whose
//    glyph has ink down both its sides between its arcs is a zero (as is one read "@" beside a
//    digit as low as it), and a cell read "e" whose glyph has no bar across its middle is a
//    "c";
//  - a slash's top 1 px from the next letter's ascender reads as part of the slash ("/nome"): a
//    letter read without ascender ("n") whose own stroke rises well above the x-height takes the
//    ascender letter the recognizer also considered ("h");
//  - a letter whose capital is the same shape larger (c, o, s, u, v, w, x, z) takes the case its
//    height shows: a word alone ("Size" as a column header) gives the recognizer nothing to
//    compare it with.
// Only lines the recognizer doubts somewhere are looked at, and a word it is sure of keeps its
// letters. A new spelling or a join across letters needs a word of the dictionary; a changed
// symbol needs both the glyph's shape and the recognizer's own second reading (or, in a fixed-pitch
// cell, a shape no other sign has). So names, paths, numbers and identifiers stay as read unless
// their pixels say otherwise.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "screentext/ScreenCells.h"

namespace vm {

class ScreenTextCorrection {
 public:
  // One recognized character; `box` in the line image's pixels.
  struct Symbol {
    QString text;
    QRectF box;
    QStringList alternatives;  // other readings the recognizer gave some weight, best first
    double confidence = 0;     // 0-100
  };
  // One recognized word; `box` in the line image's pixels.
  struct Word {
    QString text;
    double confidence = 0;  // 0-100
    QRectF box;
    std::vector<Symbol> symbols;  // empty when not known
    // The symbols' texts one after another: the word's text as long as no pass respelled it.
    QString spelled() const {
      QString all;
      for (const Symbol& s : symbols) all += s.text;
      return all;
    }
  };
  // One 8-connected group of ink pixels of the line: a glyph, or glyphs that touch.
  struct Mark {
    QRect box;
    std::vector<QPoint> pixels;
  };
  // A glyph as the pixels show it: one mark, or marks one above the other.
  struct Glyph {
    QRect box;
    std::vector<const Mark*> marks;
  };
  // Whether a text (letters only, no surrounding punctuation) is a word of the dictionary.
  using Dictionary = std::function<bool(const QString&)>;

  // A word at least this sure (0-100) is kept as read.
  static constexpr double kSureConfidence = 93;

  // `line`: the line's pixels at their own size, dark text on white (Grayscale8).
  ScreenTextCorrection(Dictionary isWord, QImage line);

  // The words of one line, in order, mended where a rule applies.
  std::vector<Word> corrected(std::vector<Word> words) const;

  // The text of a line (its words in order, each with its symbols) spaced by the character cells
  // of its fixed-pitch font, with the signs whose shape in their cell no other sign has (an
  // underscore, a tilde, a bracket, a period or colon read as a comma or semicolon): nothing when
  // the line is not in such a font, or when some cell's ink is not accounted for (but for glyphs
  // of one cell of whole pixels read as nothing, which other lines' cells may tell).
  // The line's text, and the least confidence (0-100) of the signs in it kept as read (cells whose
  // sign the pixels decided do not count; 100 when there are none).
  // `cells`: the glyphs of one cell each and what was read from them, their ink in whole-pixel
  // cells (none when the pitch is not of whole pixels).
  struct CellReading {
    QString text;
    double confidence = 100;
    std::vector<screentext::ReadCell> cells;
    bool signsByShape = false;  // some sign is the shape's, not what the recognizer read
    int unread = 0;             // glyphs of one cell read as nothing (kUnreadCell in the text)
    double phase = 0, pitch = 0;  // where the line's cells start, in the line's pixels, and their width
  };
  // `screenPitch`: the whole-pixel pitch of the other fixed-pitch lines of the picture, by which a
  // line of too few glyphs to show a pitch of its own ("41:}", "1000") is spaced when they fit it.
  std::optional<CellReading> spacedByCells(const std::vector<Word>& words, std::optional<int> screenPitch = std::nullopt) const;

  // Whether the line's ink is one glyph with a marked zero's shape: ink down both its sides between
  // its arcs and a dot or a slash in its middle (a lone "0" a shell printed, which the recognizer
  // reads as "8", "@" or a registered sign, or not at all; an "O" or an "o" is hollow).
  bool aloneAMarkedZero() const;
  // Whether the line's ink, read as `read`, is one caret alone on its line (a compiler's mark under
  // the place of an error), which has no letters beside it: one mark lower than wide that is a
  // caret on such a line (caretOnFlatLine).
  bool aloneACaret(const QString& read) const;

  // Glyphs that touch read as one sign ("GB" as "@"). For a word, the line with the word's glyph
  // that is wide for its height and reaches above the x-height (capitals or digits side by side)
  // cut in two at each place in its middle third, a blank column put in between: each to be read
  // again, the surest reading kept. Nothing when the word has no such glyph.
  std::vector<QImage> splitsOf(const Word& word) const;

 private:
  bool joinsWithNext(const std::vector<Word>& words, size_t i) const;
  QString withRnAndM(const QString& text) const;
  QString mendedSymbol(const Symbol& symbol, const Glyph& glyph) const;
  int gapBetween(const QRectF& left, const QRectF& right) const;

  std::vector<Glyph> glyphsOf(const Word& word) const;
  // Fixed-pitch cells: cell k spans [phase + k * pitch, phase + (k + 1) * pitch) columns.
  struct Cells {
    double pitch = 0, phase = 0;
    int of(double x) const { return int(std::floor((x - phase) / pitch)); }
  };
  std::optional<Cells> fixedPitchCells(const std::vector<Glyph>& glyphs, std::optional<int> screenPitch) const;
  bool underscoreShaped(const Glyph& glyph, double pitch) const;
  // A period's: one small mark on the baseline, no wider or taller than half a cell.
  bool dotShaped(const Glyph& glyph, double pitch) const;
  static Mark inkOf(const Glyph& glyph);
  bool tildeShaped(const Glyph& glyph, double pitch) const;
  QChar bracketOf(const Glyph& glyph) const;
  // Whether a glyph is an upright stem from the line's top to the baseline with an arm to its left
  // at its top and nothing beside it at its foot (a serifed "l"; a "]" has an arm at both ends).
  bool elWithTopArm(const Glyph& glyph) const;
  // Whether a glyph is one narrow arc from over the x-height to below the baseline, its middle rows
  // further left than its ends: an opening parenthesis (a "C" stands on the baseline).
  bool openingParenthesisShaped(const Glyph& glyph) const;
  // "{" or "}" by the glyph's shape alone (a bitmap font's lone "}" read "3", "#" or nothing).
  QChar braceOf(const Glyph& glyph) const;
  // Whether a glyph has a thin stroke through its middle out of both ends (a dollar sign's); with
  // `stubsOfOneRow`, stubs a row long at both ends count (a fixed-pitch cell at 10 px; in
  // proportional text an "s"'s antialiased arcs leave as much).
  bool dollarStroke(const Glyph& glyph, bool stubsOfOneRow) const;
  // Whether a glyph as tall as a digit has ink down both its sides between its arcs (a zero's).
  bool ovalSides(const Glyph& glyph) const;
  // Whether a glyph is a ring as tall as a digit with a dot alone in its middle (a dotted zero;
  // a copyright or registered sign holds a letter).
  bool dottedZero(const Glyph& glyph) const;
  // Whether a glyph has no bar across its middle rows but an arc along its bottom (a "c", not an
  // "e", nor an "r" read "e").
  bool withoutMiddleBar(const Glyph& glyph) const;
  // Whether faint ink lies between two boxes one above the other, in their columns.
  bool faintInkBetween(const QRect& a, const QRect& b) const;
  // Whether a glyph's top and bottom rows are each the same stub of one or two columns in its
  // middle, with ink only left of it on a row of its upper half and only right of it on a row of
  // its lower half: a dollar sign whose stroke stays inside its box (a bitmap font's).
  bool dollarStrokeWithin(const Glyph& glyph) const;
  // Whether a glyph is a small mark over a short tail from the baseline to below it that turns
  // down to the left, ground between them (a semicolon's).
  bool semicolonShaped(const Glyph& glyph) const;
  // Whether a glyph is one short tick high in its cell whose ink moves right from its top row to
  // its bottom row (a backtick's; a straight quote stands upright, an acute leans the other way).
  bool backtickShaped(const Glyph& glyph) const;
  // Whether a glyph is a short flat bar at the line's top, in its highest third: a backtick as
  // a bitmap font may draw it (lucidatypewriter's), no quote (an upright tick) nor dash.
  bool flatTickShaped(const Glyph& glyph) const;
  // `word` without the comma of a ",." or ".," read from one dot (a period read twice).
  void dropDoubledPeriod(Word& word) const;
  // Whether `mark` is a period's: low in the line, no more than `rowsOverWidth` rows taller than
  // wide, the same mirrored.
  bool periodShaped(const Mark& mark, int rowsOverWidth) const;
  // Whether a glyph's ink encloses ground that no path of ground leads out of (a 6's bowl); pixels
  // darker than `wall` are its walls.
  bool enclosesGround(const Glyph& glyph, int wall) const;
  QString cellSign(const QString& read, const Glyph& glyph) const;
  // A cell's first and last column but its outer ones, which a neighbour's antialiased edge may
  // reach.
  std::pair<int, int> innerColumnsOf(const Cells& cells, int cell) const;
  // Whether a cell without ink holds faint ink in its middle.
  bool faintGlyphIn(const Cells& cells, int cell) const;
  // Whether a cell without ink holds a faint bar across it below the baseline and nothing above
  // (an antialiased underscore too pale to be ink), not under a neighbour glyph too (an underline).
  bool faintUnderscoreIn(const Cells& cells, int cell) const;
  // Whether a cell without ink holds a faint bar across it over the baseline and below the
  // x-height's top, and nothing else: a hyphen too thin to be ink (set across two pixel rows).
  bool faintHyphenIn(const Cells& cells, int cell) const;
  // Whether a cell without ink holds two faint dots one above the other, the lower on the baseline
  // and nothing else: a colon too pale to be ink (a prompt's grey ":" between bold words).
  bool faintColonIn(const Cells& cells, int cell) const;
  // Whether a cell's own ink (in a glyph across several cells) is only a bar on or below the
  // baseline, as wide as the cell: an underscore's.
  bool barOnlyCell(const Cells& cells, int cell) const;
  // Whether a cell holds no ink, not even the palest, but at its edges; whether columns hold none.
  bool blankCell(const Cells& cells, int cell) const;
  bool blankColumns(int left, int right) const;
  // Whether two cells show the same sign's pixels.
  bool samePixels(const Cells& cells, int a, int b) const;
  // The ink of a glyph's cell `step` whole pixels wide, placed by the glyph's own middle and the
  // baseline (the same sign's pixels are then placed alike on every line), or from column `left`
  // when given, without the marks of other glyphs (`owners`: the mark of each pixel of the line,
  // row by row); nothing without ink.
  std::optional<screentext::CellInk> cellInkOf(const Glyph& glyph, int step, const std::vector<const Mark*>& owners,
                                               std::optional<int> left = std::nullopt) const;
  // `singles`: the cells of the glyphs that fill one cell each. The signs of `read` (per cell) of
  // cells with the same pixels made one where most agree; the cells changed.
  std::vector<int> settledAlikeCells(const Cells& cells, const std::vector<int>& singles,
                                     std::map<int, QString>& read) const;
  int inkHeight() const { return inkBottom_ - inkTop_ + 1; }
  // Whether the glyph in `box`, read as `read`, is a caret on a line of flat signs alone: a peak
  // whose legs part downwards, or read "^" or "A" however uneven (no capital is lower than wide).
  bool caretOnFlatLine(const QString& read, const QRect& box) const;

  Dictionary isWord_;
  QImage line_;
  std::vector<Mark> marks_;
  int inkTop_ = 0, inkBottom_ = -1;  // rows of the line's highest and lowest ink
  int xHeightTop_ = 0;               // top row of the lowercase letters without ascender
  int baseline_ = -1;                // bottom row of the letters without descender
  // No mark of the line is taller than wide: a line of flat signs alone ("^^^^", "~~~~"), whose
  // x-height and baseline are the signs' own.
  bool onlyFlatMarks_ = false;
};

}  // namespace vm
