// Mending unsure words of text hinted to whole pixels, against a line drawn here pixel by pixel.
#include <gtest/gtest.h>

#include <QSet>

#include <map>

#include "platform/tesseract/ScreenTextCorrection.h"

using namespace vm;
using Word = ScreenTextCorrection::Word;
using Symbol = ScreenTextCorrection::Symbol;

namespace {

constexpr double kUnsure = 80;
constexpr double kSure = 96;

ScreenTextCorrection::Dictionary dictionary(QSet<QString> words) {
  return [words](const QString& word) { return words.contains(word); };
}

// A line 16 px high drawn glyph by glyph: x-height letters are blocks from row 6 to the baseline
// (row 12), letters with an ascender reach row 2, capitals and digits row 3.
class Line {
 public:
  explicit Line(int width = 120) : image_(width, 16, QImage::Format_Grayscale8) { image_.fill(255); }

  // A glyph as a filled block from `top` to the baseline; returns its box.
  QRect block(int left, int width, int top = 6) { return ink(QRect(left, top, width, 13 - top)); }
  // A glyph from its pixels, given as rows of '#' (ink), '*' (ink of a lighter colour), '+' (faint
  // ink, as antialiasing leaves a thin stroke) and '.' from `top`.
  QRect pattern(int left, int top, std::initializer_list<const char*> rows) {
    QRect box;
    int y = top;
    for (const char* row : rows) {
      for (int x = 0; row[x]; ++x) {
        if (row[x] == '#') box |= ink(QRect(left + x, y, 1, 1));
        if (row[x] == '+') image_.scanLine(y)[left + x] = 160;
        if (row[x] == '*') box |= QRect(left + x, y, 1, 1), image_.scanLine(y)[left + x] = 90;
      }
      ++y;
    }
    return box;
  }
  const QImage& image() const { return image_; }

 private:
  QRect ink(const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) image_.scanLine(y)[x] = 0;
    }
    return r;
  }
  QImage image_;
};

Symbol symbol(const QString& text, const QRect& box, QStringList alternatives = {}) {
  return {text, QRectF(box), std::move(alternatives)};
}

Word word(const QString& text, double confidence, std::vector<Symbol> symbols) {
  Word w{text, confidence, QRectF(), std::move(symbols)};
  for (const Symbol& s : w.symbols) w.box |= s.box;
  return w;
}

QStringList texts(const std::vector<Word>& words) {
  QStringList result;
  for (const Word& w : words) result.append(w.text);
  return result;
}

}  // namespace

TEST(ScreenTextCorrection, SpellsAnUnsureNonWordWithRnForMOnlyWhenThatMakesOneWord) {
  // Letters only, no pixels needed: the words stand alone.
  const auto isWord = dictionary({"Warning", "temporary", "modem", "modern", "rnain", "Qt", "morn", "rnom"});
  struct Case {
    const char* read;
    double confidence;
    const char* expected;
  } cases[] = {
      {"Waming:", kUnsure, "Warning:"},   // r and n touched: an m
      {"(Waming)", kUnsure, "(Warning)"},  // punctuation around stays
      {"ternporary", kUnsure, "temporary"},  // and the other way round
      {"Waming:", kSure, "Waming:"},       // the recognizer is sure: kept
      {"modem", kUnsure, "modem"},         // already a word: never rewritten
      {"main.cpp", kUnsure, "main.cpp"},   // not letters only (a file name): kept, though
                                           // "rnain" is in this dictionary
      {"Qt6", kUnsure, "Qt6"},
      {"1,000", kUnsure, "1,000"},
      {"Marta", kUnsure, "Marta"},         // a name: no spelling of it is a word
      {"mom", kUnsure, "mom"},             // "rnom" and "morn": no telling which
  };
  const ScreenTextCorrection correction(isWord, Line().image());
  for (const auto& c : cases) {
    const auto result = correction.corrected({word(c.read, c.confidence, {})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.read;
  }
}

TEST(ScreenTextCorrection, JoinsAWordSplitAtAGapClearlyNarrowerThanTheLinesWordSpaces) {
  // "Sav ed 12 files": glyph gaps of 1 px inside words, word spaces of 5 px, and a 3 px gap
  // inside "Saved". The symbols are not needed: each word is one block of ink here.
  Line line;
  const QRect sav = line.block(2, 14), ed = line.block(19, 9), twelve = line.block(33, 8, 3),
              files = line.block(46, 16, 2), to = line.block(67, 7, 3);
  auto words = [&](double confidence, const char* first, const char* second) {
    return std::vector<Word>{{first, confidence, QRectF(sav), {}},
                             {second, confidence, QRectF(ed), {}},
                             {"12", kSure, QRectF(twelve), {}},
                             {"files", kSure, QRectF(files), {}},
                             {"to", kSure, QRectF(to), {}}};
  };
  const auto isWord = dictionary({"Saved", "into"});
  const ScreenTextCorrection correction(isWord, line.image());
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav", "ed"))),
            QStringList({"Saved", "12", "files", "to"}));
  // Sure words, or two that together are no word, stay apart.
  EXPECT_EQ(texts(correction.corrected(words(kSure, "Sav", "ed"))).size(), 5);
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav", "ing"))).size(), 5);
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav", "ed:3"))).size(), 5);

  // The same gap as the others ("in to" set with even spaces) is a word space: kept.
  Line even;
  const QRect in = even.block(2, 6), t = even.block(13, 7), a = even.block(25, 5), b = even.block(35, 5);
  const ScreenTextCorrection evenCorrection(isWord, even.image());
  const std::vector<Word> inTo = {{"in", kUnsure, QRectF(in), {}},
                                  {"to", kUnsure, QRectF(t), {}},
                                  {"a", kSure, QRectF(a), {}},
                                  {"b", kSure, QRectF(b), {}}};
  EXPECT_EQ(texts(evenCorrection.corrected(inTo)), QStringList({"in", "to", "a", "b"}));
  // Pieces of a path the dictionary cannot judge join on the gap alone; a path after a word
  // starts with its slash and stays apart.
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "/home/hu", "go/shared"))),
            QStringList({"/home/hugo/shared", "12", "files", "to"}));
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "see", "/home"))).size(), 5);
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav1", "ed"))).size(), 5);

  // With one other gap only there is nothing to compare with.
  const auto threeWords = words(kUnsure, "Sav", "ed");
  EXPECT_EQ(texts(correction.corrected({threeWords[0], threeWords[1], threeWords[2]})),
            QStringList({"Sav", "ed", "12"}));
}

TEST(ScreenTextCorrection, ReadsACommaAsAPeriodWhenItsMarkIsAPeriodsShape) {
  // "2,1" in digits 3 px above the baseline: the mark between them is drawn per case.
  struct Case {
    const char* name;
    std::initializer_list<const char*> mark;
    QStringList alternatives;
    double confidence;
    const char* expected;
  } cases[] = {
      {"a small cross", {".#.", "###", ".#."}, {"."}, kUnsure, "2.1"},
      {"a square", {"##", "##"}, {"."}, kUnsure, "2.1"},
      {"a comma with its tail to the left", {".#", ".#", "#."}, {"."}, kUnsure, "2,1"},
      {"a comma one pixel wide", {"#", "#", "#"}, {"."}, kUnsure, "2,1"},
      {"a comma as wide as tall", {"##", "#."}, {"."}, kUnsure, "2,1"},
      {"a cross the recognizer never took for a period", {".#.", "###", ".#."}, {";"}, kUnsure, "2,1"},
      {"a cross in a sure word", {".#.", "###", ".#."}, {"."}, kSure, "2,1"},
  };
  for (const auto& c : cases) {
    Line line;
    const QRect two = line.block(2, 5, 3);
    const QRect mark = line.pattern(9, 11, c.mark);
    const QRect one = line.block(14, 4, 3);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto result = correction.corrected(
        {word("2,1", c.confidence,
              {symbol("2", two), symbol(",", mark.adjusted(-1, 0, 1, 0), c.alternatives), symbol("1", one)})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.name;
  }
}

TEST(ScreenTextCorrection, ReadsASemicolonAsAColonWhenItsTwoDotsAreAlike) {
  // "E;" after a capital: the mark's two parts drawn per case, the upper one at rows 6-7.
  struct Case {
    const char* name;
    std::initializer_list<const char*> lower;
    QStringList alternatives;
    const char* expected;
  } cases[] = {
      {"two equal dots", {"#", "#"}, {":"}, "E:"},
      {"a lower mark with a tail", {".#", ".#", "#."}, {":"}, "E;"},
      {"two equal dots the recognizer never took for a colon", {"#", "#"}, {}, "E;"},
  };
  for (const auto& c : cases) {
    Line line;
    const QRect e = line.block(2, 5, 3);
    QRect mark = line.pattern(10, 6, {"#", "#"});
    mark |= line.pattern(c.lower.begin()[0][1] ? 9 : 10, 11, c.lower);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto result = correction.corrected(
        {word("E;", kUnsure, {symbol("E", e), symbol(";", mark, c.alternatives)})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.name;
  }
}

TEST(ScreenTextCorrection, GivesALetterItsAscenderWhenItsOwnStrokeRisesAboveTheXHeight) {
  // "/nome": a slash, then a letter read as "n" whose glyph is drawn per case, then "ome".
  struct Case {
    const char* name;
    int letterTop;
    QStringList alternatives;
    double confidence;
    const char* expected;
  } cases[] = {
      {"an h", 2, {"h"}, kUnsure, "/home"},
      {"an n", 6, {"h"}, kUnsure, "/nome"},
      {"an h the recognizer gave no other reading", 2, {}, kUnsure, "/nome"},
      {"an h not considered at all", 2, {"N"}, kUnsure, "/nome"},
      {"an h in a sure word", 2, {"h"}, kSure, "/nome"},
  };
  for (const auto& c : cases) {
    Line line;
    const QRect slash = line.pattern(1, 2, {"...#", "...#", "..#.", "..#.", "..#.", ".#..", ".#..", ".#..",
                                           "#...", "#...", "#..."});
    const QRect letter = line.block(7, 5, c.letterTop);
    const QRect o = line.block(14, 5), m = line.block(21, 7), e = line.block(30, 5);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto result = correction.corrected({word(
        "/nome", c.confidence,
        {symbol("/", slash), symbol("n", letter, c.alternatives), symbol("o", o), symbol("m", m), symbol("e", e)})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.name;
  }
}

TEST(ScreenTextCorrection, LeavesSymbolsAloneWhenGlyphsTouchAndTheirCountDiffers) {
  // The letter read as "n" touches the "o": four glyphs for five symbols, no telling which is
  // which, so the tall glyph is not taken for the n.
  Line line;
  const QRect slash = line.block(1, 2, 2);
  const QRect letterAndO = line.block(5, 12, 2);
  const QRect m = line.block(19, 7), e = line.block(28, 5);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  const auto result = correction.corrected(
      {word("/nome", kUnsure,
            {symbol("/", slash), symbol("n", letterAndO.adjusted(0, 0, -6, 0), {"h"}),
             symbol("o", letterAndO.adjusted(6, 0, 0, 0)), symbol("m", m), symbol("e", e)})});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].text, "/nome");
}

TEST(ScreenTextCorrection, OffersAWordsTouchingCapitalsCutApartAtEachPlaceInTheirMiddleThird) {
  // "of GB sum": "G" and "B" (capitals, rows 5-12) touch and make one glyph 12 px wide.
  Line line;
  const QRect o = line.block(2, 5), f = line.block(8, 4, 2);
  const QRect gb = line.block(20, 6, 5) | line.block(26, 6, 5);
  for (int left : {38, 45, 52}) line.block(left, 5);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  const auto splits = correction.splitsOf({"@", kUnsure, QRectF(gb), {}});
  // Cuts before columns 24..28 of the glyph's 20..31.
  ASSERT_EQ(splits.size(), 5u);
  for (size_t i = 0; i < splits.size(); ++i) {
    const QImage& split = splits[i];
    const int cut = 24 + int(i);
    ASSERT_EQ(split.size(), line.image().size() + QSize(1, 0));
    for (int y = 0; y < split.height(); ++y) {
      EXPECT_EQ(split.constScanLine(y)[cut], 255) << "cut " << cut << " row " << y;
      for (int x = 0; x < line.image().width(); ++x) {
        const int at = x < cut ? x : x + 1;
        ASSERT_EQ(split.constScanLine(y)[at], line.image().constScanLine(y)[x]) << x << "," << y;
      }
    }
  }
  // Nothing to cut: a word of one capital, or of a letter as wide as "m" but only x-high.
  EXPECT_TRUE(correction.splitsOf({"o", kUnsure, QRectF(o), {}}).empty());
  EXPECT_TRUE(correction.splitsOf({"f", kUnsure, QRectF(f), {}}).empty());
  Line small;
  small.block(2, 5, 2);
  const QRect m = small.block(10, 11);
  small.block(24, 5);
  EXPECT_TRUE(ScreenTextCorrection(dictionary({}), small.image()).splitsOf({"m", kUnsure, QRectF(m), {}}).empty());
}

namespace {

// A line in a fixed-pitch font with cells 7 px wide from column 2: each character of `cells` is
// drawn centred in its cell (a lowercase letter an x-high block, "k" a stem and an arm a pixel
// apart, "." a dot on the baseline, ":"
// two, "," one with a tail below it, "_" a bar below it as wide as its cell, "~" a wave, '"' two
// ticks two pixels apart, "/" a slanted stroke, brackets and parentheses from above the letters to
// below the baseline, "$" an S with a faint stroke out of both ends, "z" a letter over a faint
// rule, "w" a letter as wide as its cell whose last column stands a pixel apart, "m" a letter in a light colour of which only a wave at the x-height is as dark as ink, "`"
// a quote in a light colour (faint ink only), "%" three short strokes a pixel apart on the
// baseline (what ink an antialiased glyph's faint joins leave), "^" an underscore too pale to be ink, "=" an
// underscore a pixel short of its cell's right side, "{" a capital whose foot meets the
// underscore before it, " " nothing, any other sign a block from the capitals' top).
// Returns the cells' boxes.
std::vector<QRect> drawFixedPitch(Line& line, const QString& cells) {
  std::vector<QRect> boxes;
  for (qsizetype k = 0; k < cells.size(); ++k) {
    const int left = 2 + 7 * int(k);
    const QChar c = cells[k];
    if (c == QLatin1Char('.')) {
      line.pattern(left + 2, 11, {"##", "##"});
    } else if (c == QLatin1Char('_')) {
      line.pattern(left, 14, {"#######"});
    } else if (c == QLatin1Char('%')) {
      line.pattern(left + 1, 10, {"#.#.#", "#.#.#", "#.#.#"});
    } else if (c == QLatin1Char('^')) {
      line.pattern(left, 14, {"+++++++"});
    } else if (c == QLatin1Char('=')) {
      line.pattern(left, 14, {"######"});
    } else if (c == QLatin1Char('{')) {
      line.block(left + 1, 5, 3);
      line.pattern(left, 13, {".#", "##"});
    } else if (c == QLatin1Char('~')) {
      line.pattern(left + 1, 4, {".##..", "#..##"});
    } else if (c == QLatin1Char('/')) {
      line.pattern(left + 1, 3, {"....#", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", "#....", "#...."});
    } else if (c == QLatin1Char('"')) {
      line.pattern(left + 2, 2, {"#..#", "#..#", "#..#"});
    } else if (c == QLatin1Char('`')) {
      line.pattern(left + 2, 2, {"+..+", "+..+", "+..+"});
    } else if (c == QLatin1Char('m')) {
      line.pattern(left + 1, 6, {".##..", "#..##", "+.+.+", "+.+.+", "+.+.+", "+.+.+", "+.+.+"});
    } else if (c == QLatin1Char(',')) {
      line.pattern(left + 2, 11, {"##", "##", ".#", "#."});
    } else if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
      const char* arm = "###";
      const char* stroke = c == QLatin1Char('[') ? "#.." : "..#";
      line.pattern(left + 2, 2, {arm, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, arm});
    } else if (c == QLatin1Char('(')) {
      line.pattern(left + 2, 2, {"..#", ".#.", "#..", "#..", "#..", "#..", "#..", "#..", "#..", "#..", "#..", ".#.", "..#"});
    } else if (c == QLatin1Char(')')) {
      line.pattern(left + 2, 2, {"#..", ".#.", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", ".#.", "#.."});
    } else if (c == QLatin1Char('w')) {  // as wide as its cell, its last stroke a pixel apart
      line.block(left, 5);
      line.block(left + 6, 1);
    } else if (c == QLatin1Char('k')) {  // its arm a pixel apart from its stem
      line.block(left + 1, 2, 2);
      line.block(left + 4, 2);
    } else if (c == QLatin1Char(':')) {
      line.pattern(left + 2, 6, {"##", "##", "..", "..", "..", "##", "##"});
    } else if (c == QLatin1Char('$')) {  // an S a pixel above the x-height, a faint stroke out of both ends
      line.pattern(left + 1, 3, {"..+..", ".###.", "#....", "#....", ".###.", "....#", "....#", "....#", "#...#", ".###.", "..+..", "..+.."});
    } else if (c == QLatin1Char('z')) {  // a letter above the x-height over a faint rule as wide as its cell
      line.block(left + 1, 5, 4);
      line.pattern(left, 13, {"+++++++", "+++++++"});
    } else if (c.isLetter() && c.isLower()) {
      line.block(left + 1, 5);
    } else if (c != QLatin1Char(' ')) {
      line.block(left + 1, 5, 3);
    }
    boxes.push_back(QRect(left, 0, 7, 16));
  }
  return boxes;
}

// The words the recognizer read: `read` with its own spaces; its k-th sign from the cell
// `cellOf[k]` (a box a pixel to the left, as the recognizer's boxes often are).
std::vector<Word> readCells(const QString& read, const std::vector<int>& cellOf, const std::vector<QRect>& cells,
                            double confidence = kUnsure) {
  std::vector<Word> words;
  size_t k = 0;
  for (const QString& text : read.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    std::vector<Symbol> symbols;
    for (QChar c : text) symbols.push_back(symbol(QString(c), cells[size_t(cellOf[k++])].adjusted(-1, 0, -1, 0)));
    words.push_back(word(text, confidence, std::move(symbols)));
  }
  return words;
}

}  // namespace

TEST(ScreenTextCorrection, SpacesALineOfAFixedPitchFontByItsCells) {
  struct Case {
    const char* cells;  // what the line shows
    const char* read;   // what the recognizer read
    std::vector<int> cellOf;
    const char* spaced;  // the line spaced by its cells; "" for none
  };
  const Case cases[] = {
      // The sides of a narrow glyph read as word spaces; an empty cell read as none.
      {"notes.txt", "notes .txt", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "notes.txt"},
      {"root@box:", "root@box :", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "root@box:"},
      {"ab cdefg", "abcdefg", {0, 1, 3, 4, 5, 6, 7}, "ab cdefg"},
      {"backup", "back up", {0, 1, 2, 3, 4, 5}, "backup"},  // a glyph in two marks
      {"cow rows", "cow rows", {0, 1, 2, 4, 5, 6, 7}, "cow rows"},
      // An underscore left out, or taken for a space; a tilde read as other signs or left out.
      {"photo_0042", "photo 0042", {0, 1, 2, 3, 4, 6, 7, 8, 9}, "photo_0042"},
      {"box:~/src", "box:\"/src", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "box:~/src"},
      {"box:~/src", "box: /src", {0, 1, 2, 3, 5, 6, 7, 8}, "box:~/src"},
      {"box:~/src", "box:*'/src", {0, 1, 2, 3, 4, 4, 5, 6, 7, 8}, "box:~/src"},
      // A colon's two alike dots, read as another sign.
      {"abc:~/src", "abc3~/src", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "abc:~/src"},
      // Brackets read as parentheses or letters; a period read as a comma. A real comma and a
      // parenthesis stay.
      {"[all]xy", "(all)xy", {0, 1, 2, 3, 4, 5, 6}, "[all]xy"},
      {"[all]xy", "Call]xy", {0, 1, 2, 3, 4, 5, 6}, "[all]xy"},
      {"(all)xy", "(all)xy", {0, 1, 2, 3, 4, 5, 6}, "(all)xy"},
      {"2.14.1", "2,14,1", {0, 1, 2, 3, 4, 5}, "2.14.1"},
      {"2,14,1", "2,14,1", {0, 1, 2, 3, 4, 5}, "2,14,1"},
      // A dollar sign read as "s" (its stroke through the S out of both ends); an "s", an "S" and
      // a letter over a rule stay.
      {"/srv/app$", "/srv/apps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/app$"},
      {"/srv/apps", "/srv/apps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/apps"},
      {"/srv/appS", "/srv/appS", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/appS"},
      {"/srv/appz", "/srv/apps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/apps"},
      // Underscores that touch make one bar: as many underscores as the cells it spans, also
      // beside quotes (which are signs of their own, not part of the bar).
      {"__init__(x)", "_init_(x)", {0, 2, 3, 4, 5, 6, 8, 9, 10}, "__init__(x)"},
      {"abc \"__x__\"", "abc \"_x_\"", {0, 1, 2, 4, 5, 7, 8, 10}, "abc \"__x__\""},
      // A glyph of one cell read as "rn": the two letters would fill two cells.
      {"abcmdef", "abcrndef", {0, 1, 2, 3, 3, 4, 5, 6}, "abcmdef"},
      // Underscores a pixel apart are a bar too; one whose bar meets the next glyph is still one;
      // an antialiased underscore too pale to be ink is one, but a pale rule under letters on both
      // sides is an underline under a space.
      {"ab==cdef", "ab cdef", {0, 1, 4, 5, 6, 7}, "ab__cdef"},
      {"def_{xyz", "defXxyz", {0, 1, 2, 4, 5, 6, 7}, "def_Xxyz"},
      {"my^notes", "my notes", {0, 1, 3, 4, 5, 6, 7}, "my_notes"},
      // Glyphs in fragments, more of them than letters: a letter's width is still the letters'.
      {"ab%%%%cd", "abxxxxcd", {0, 1, 2, 3, 4, 5, 6, 7}, "abxxxxcd"},
      {"zzz^zzzz", "zzz zzzz", {0, 1, 2, 4, 5, 6, 7}, "zzz zzzz"},
      // A light letter's top alone as dark as ink is no tilde; a real tilde stays one.
      {"name~/x", "name~/x", {0, 1, 2, 3, 4, 5, 6}, "name~/x"},
      // A sign read in a cell without ink, beside a word's last glyph, is left out; one read
      // beside a glyph over its ink stays. An "@" read as a round capital first is the "@".
      {"abc  def", "abc= def", {0, 1, 2, 3, 5, 6, 7}, "abc def"},
      {"abcdefg", "abcXdefg", {0, 1, 2, 2, 3, 4, 5, 6}, "abcXdefg"},
      {"ab@cdef", "abQ@cdef", {0, 1, 2, 2, 3, 4, 5, 6}, "ab@cdef"},
      // A zero alone between blank cells read "@" (it stands on the baseline, an "@" below it).
      {"ab 0 cdef", "ab @ cdef", {0, 1, 3, 5, 6, 7, 8}, "ab 0 cdef"},
      // Ink the reading has nothing for: a glyph of one cell is left for the cells like it on
      // other lines to tell; no telling where a cell without ink holds a pale sign.
      {"abcdefgh", "abc efgh", {0, 1, 2, 4, 5, 6, 7}, "abc\uFFFCefgh"},
      {"f(`abc`)", "f(\"abc\")", {0, 1, 2, 3, 4, 5, 6, 7}, ""},
  };
  for (const Case& c : cases) {
    Line line(100);
    const auto cells = drawFixedPitch(line, QString::fromUtf8(c.cells));
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto spaced = correction.spacedByCells(readCells(QString::fromUtf8(c.read), c.cellOf, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.cells << " read as " << c.read;
  }

  // A proportional font's glyphs, of many widths a pixel or two apart, fit no pitch.
  Line proportional(100);
  std::vector<Symbol> symbols;
  int left = 2;
  const QString letters = QStringLiteral("report.pdf");
  for (int width : {3, 5, 5, 5, 3, 3, 2, 5, 5, 3}) {
    const QRect box = width == 2 ? proportional.pattern(left, 11, {"##", "##"}) : proportional.block(left, width);
    symbols.push_back(symbol(letters[qsizetype(symbols.size())], box));
    left += width + (width == 2 ? 2 : 1);
  }
  std::vector<Symbol> first(symbols.begin(), symbols.begin() + 7), second(symbols.begin() + 7, symbols.end());
  EXPECT_FALSE(ScreenTextCorrection(dictionary({}), proportional.image())
                   .spacedByCells({word("report.", kUnsure, first), word("pdf", kUnsure, second)})
                   .has_value());
}

TEST(ScreenTextCorrection, ReadsFixedPitchCellsWithTheSamePixelsAsOneSign) {
  // Glyphs 5 px wide in cells 7 px wide: "r" and "o" x-high, a zero as tall as a digit; "R" an "r"
  // in a lighter colour (a word coloured apart).
  const std::map<QChar, std::vector<const char*>> shapes = {
      {QLatin1Char('r'), {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."}},
      {QLatin1Char('R'), {"*.***", "**...", "*....", "*....", "*....", "*....", "*...."}},
      {QLatin1Char('o'), {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {QLatin1Char('0'), {".###.", "#...#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#", "#...#", ".###."}},
  };
  struct Case {
    const char* name;
    const char* cells;
    const char* read;
    std::vector<int> cellOf;
    const char* spaced;
  };
  const Case cases[] = {
      {"a cell read unlike most of its kind", "rorror", "Porror", {0, 1, 2, 3, 4, 5}, "rorror"},
      {"a cell read as two signs", "rorror", "roPpror", {0, 1, 2, 2, 3, 4, 5}, "rorror"},
      {"a cell of the same shape in a lighter colour", "rorRor", "rorPor", {0, 1, 2, 3, 4, 5}, "rorror"},
      {"two of a kind, no majority", "rorooo", "Porooo", {0, 1, 2, 3, 4, 5}, "Porooo"},
      {"three of a kind read three ways", "ror0r0", "Por0x0", {0, 1, 2, 3, 4, 5}, "Por0x0"},
      {"a zero read as a sign takes the digit", "r0r0o0", "r0r@o0", {0, 1, 2, 3, 4, 5}, "r0r0o0"},
      {"a digit never becomes a sign", "r0r0o0", "r@r@o0", {0, 1, 2, 3, 4, 5}, "r@r@o0"},
  };
  for (const Case& c : cases) {
    Line line(100);
    std::vector<QRect> cells;
    for (int k = 0; c.cells[k]; ++k) {
      const int left = 2 + 7 * k;
      const std::vector<const char*>& rows = shapes.at(QLatin1Char(c.cells[k]));
      const int top = c.cells[k] == '0' ? 3 : 6;
      for (size_t row = 0; row < rows.size(); ++row) line.pattern(left + 1, top + int(row), {rows[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(c.read), c.cellOf, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
}

TEST(ScreenTextCorrection, ReadsARoundDigitWithInkDownBothSidesAsAZero) {
  // A digit between x-high letters in cells 7 px wide, as rows from the capitals' top.
  const std::vector<const char*> zero = {".###.", "#...#", "#...#", "#...#", "#.#.#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> smallZero = {".##.", "#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#", "#..#", ".##."};
  const std::vector<const char*> eight = {".###.", "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> six = {"..##.", ".#...", "#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> zeroWithoutDot = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> nine = {".###.", "#...#", "#...#", "#...#", "#...#", ".####", "....#", "....#", "...#.", ".##.."};
  // A copyright sign is round: as wide as its cell, a little less tall than a digit.
  const std::vector<const char*> copyright = {"......", "......", ".####.", "#....#", "#.##.#", "#.#..#",
                                              "#.#..#", "#.##.#", "#....#", ".####."};
  struct Case {
    const char* name;
    const std::vector<const char*>& digit;
    const char* read;
    const char* spaced;
  };
  const Case cases[] = {
      {"a dotted zero read as 6", zero, "ro6oro", "ro0oro"},
      {"a dotted zero read as 8", zero, "ro8oro", "ro0oro"},
      {"a small zero whose dot fills its row", smallZero, "ro9oro", "ro0oro"},
      {"an eight pinched at its waist", eight, "ro8oro", "ro8oro"},
      {"a six open at its upper right", six, "ro6oro", "ro6oro"},
      {"a nine open at its lower left", nine, "ro9oro", "ro9oro"},
      {"a zero read as a letter is left to other rules", zero, "roOoro", "roOoro"},
      {"a dotted zero read as a copyright sign", zero, "ro\u00A9oro", "ro0oro"},
      {"a dotted zero read as a registered sign", zero, "ro\u00AEoro", "ro0oro"},
      {"a round ring holding more than a dot", copyright, "ro\u00A9oro", "ro\u00A9oro"},
      {"a narrow ring without a dot read as a registered sign", zeroWithoutDot, "ro\u00AEoro", "ro0oro"},
  };
  const std::vector<const char*> r = {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."};
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  for (const Case& c : cases) {
    Line line(100);
    std::vector<QRect> cells;
    const std::vector<const char*>* glyphs[] = {&r, &o, &c.digit, &o, &r, &o};
    for (int k = 0; k < 6; ++k) {
      const int left = 2 + 7 * k, top = k == 2 ? 3 : 6;
      for (size_t row = 0; row < glyphs[k]->size(); ++row) line.pattern(left + 1, top + int(row), {(*glyphs[k])[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(c.read), {0, 1, 2, 3, 4, 5}, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
  // "@" for a zero: only beside a digit as low as it; an "@" reaches below the baseline.
  const std::vector<const char*> one = {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  const std::vector<const char*> at = {".###.", "#...#", "#.###", "#.#.#", "#.#.#", "#.#.#", "#.###", "#....", "#....", "#...#", ".###."};
  struct AtCase {
    const char* name;
    const std::vector<const char*>& glyph;
    const std::vector<const char*>& next;
    const char* read;
    const char* spaced;
  };
  const AtCase atCases[] = {
      {"a zero read as @ before a digit", zero, one, "ro@1ro", "ro01ro"},
      {"an @ a pixel below the baseline before a digit", at, one, "ro@1ro", "ro@1ro"},
      {"a zero read as @ between letters", zero, o, "ro@oro", "ro@oro"},
  };
  for (const AtCase& c : atCases) {
    Line line(100);
    std::vector<QRect> cells;
    const std::vector<const char*>* glyphs[] = {&r, &o, &c.glyph, &c.next, &r, &o};
    for (int k = 0; k < 6; ++k) {
      const int left = 2 + 7 * k, top = k == 2 || (k == 3 && &c.next == &one) ? 3 : 6;
      for (size_t row = 0; row < glyphs[k]->size(); ++row) line.pattern(left + 1, top + int(row), {(*glyphs[k])[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(c.read), {0, 1, 2, 3, 4, 5}, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
  // A line of digits only ("2024-06-09"), whose commonest top is the digits' own.
  Line digits(100);
  std::vector<QRect> cells;
  const std::vector<const char*>* glyphs[] = {&six, &zero, &nine, &six, &zero, &nine};
  for (int k = 0; k < 6; ++k) {
    const int left = 2 + 7 * k;
    for (size_t row = 0; row < glyphs[k]->size(); ++row) digits.pattern(left + 1, 3 + int(row), {(*glyphs[k])[row]});
    cells.push_back(QRect(left, 0, 7, 16));
  }
  const auto spaced = ScreenTextCorrection(dictionary({}), digits.image())
                          .spacedByCells(readCells(QStringLiteral("669669"), {0, 1, 2, 3, 4, 5}, cells));
  EXPECT_EQ(spaced ? spaced->text.toStdString() : "", "609609");
}

TEST(ScreenTextCorrection, ReadsAnEWithoutABarAsAC) {
  // x-high letters in cells 7 px wide: "sr", the glyph under test, "srs".
  const std::vector<const char*> s = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};
  const std::vector<const char*> r = {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."};
  const std::vector<const char*> c = {".####", "#...#", "#....", "#....", "#....", "#...#", ".###."};
  const std::vector<const char*> e = {".###.", "#...#", "#...#", "#####", "#....", "#...#", ".###."};
  const std::vector<const char*> shortBar = {".###.", "#...#", "#...#", "####.", "#....", "#...#", ".###."};
  struct Case {
    const char* name;
    const std::vector<const char*>& glyph;
    const char* read;
    const char* spaced;
  };
  const Case cases[] = {
      {"a c read as e", c, "sresrs", "srcsrs"},
      {"an e whose bar meets its right side", e, "sresrs", "sresrs"},
      {"an e whose bar stops a pixel short", shortBar, "sresrs", "sresrs"},
      {"a c read as c", c, "srcsrs", "srcsrs"},
  };
  for (const Case& k : cases) {
    Line line(60);
    std::vector<QRect> cells;
    const std::vector<const char*>* glyphs[] = {&s, &r, &k.glyph, &s, &r, &s};
    for (int i = 0; i < 6; ++i) {
      const int left = 2 + 7 * i;
      for (size_t row = 0; row < glyphs[i]->size(); ++row) line.pattern(left + 1, 6 + int(row), {(*glyphs[i])[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(k.read), {0, 1, 2, 3, 4, 5}, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", k.spaced) << k.name;
  }
}

TEST(ScreenTextCorrection, SplitsAnUnsureWordAtABlankAsWideAsAWordSpace) {
  // "4KB" as read from "4 KB": capitals 9 px high, 1 px apart, a 4 px blank after the digit.
  Line line;
  const QRect four = line.block(2, 6, 3), k = line.block(12, 6, 3), b = line.block(19, 6, 3);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  auto read = [&](double confidence) {
    return std::vector<Word>{word("4KB", confidence, {symbol("4", four), symbol("K", k), symbol("B", b)})};
  };
  EXPECT_EQ(texts(correction.corrected(read(kUnsure))), QStringList({"4", "KB"}));
  EXPECT_EQ(texts(correction.corrected(read(kSure))), QStringList({"4KB"}));

  // Blanks that are no word space: beside a period ("1.2", the dot's own sides), or no wider than
  // twice the word's other blanks.
  Line period;
  const QRect one = period.block(2, 4, 3), dot = period.pattern(10, 11, {"##", "##"}), two = period.block(16, 6, 3);
  EXPECT_EQ(texts(ScreenTextCorrection(dictionary({}), period.image())
                      .corrected({word("1.2", kUnsure, {symbol("1", one), symbol(".", dot), symbol("2", two)})})),
            QStringList({"1.2"}));
  Line even;
  const QRect w1 = even.block(2, 6, 3), w2 = even.block(12, 6, 3), w3 = even.block(21, 6, 3);
  EXPECT_EQ(texts(ScreenTextCorrection(dictionary({}), even.image())
                      .corrected({word("MNO", kUnsure, {symbol("M", w1), symbol("N", w2), symbol("O", w3)})})),
            QStringList({"MNO"}));
}

TEST(ScreenTextCorrection, JoinsWordsSplitAfterAPeriodWithAsLittleRoomAfterItAsBefore) {
  // "notes. txt" as read from "notes.txt": the dot 2 px after "s" and 2 px before "t". The
  // recognizer's first word box stops short of the dot.
  struct Case {
    int after;  // blank between the dot and the next letter
    bool joined;
  };
  for (const Case c : {Case{2, true}, Case{3, true}, Case{5, false}, Case{7, false}}) {
    Line line;
    const QRect s = line.block(2, 5);
    line.pattern(9, 11, {"##", "##"});
    const QRect t = line.block(11 + c.after, 4, 3);
    const QRect x = line.block(16 + c.after, 5);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto result = correction.corrected({{"s.", kUnsure, QRectF(s), {}}, {"tx", kUnsure, QRectF(t | x), {}}});
    EXPECT_EQ(texts(result), c.joined ? QStringList({"s.tx"}) : QStringList({"s.", "tx"})) << "after " << c.after;
    // The pixels decide: one unsure word is enough, two sure ones stay as read.
    EXPECT_EQ(texts(correction.corrected({{"s.", kUnsure, QRectF(s), {}}, {"tx", kSure, QRectF(t | x), {}}})).size(),
              c.joined ? 1 : 2);
    EXPECT_EQ(texts(correction.corrected({{"s.", kSure, QRectF(s), {}}, {"tx", kSure, QRectF(t | x), {}}})).size(), 2);
  }
}

TEST(ScreenTextCorrection, GivesALetterWhoseCapitalIsTheSameShapeTheCaseItsHeightShows) {
  // "size" / "Size" alone: only the first letter's height tells its case.
  struct Case {
    const char* read;
    int firstTop;  // 3: as high as the capitals; 6: x-high
    double confidence;
    const char* expected;
    int faintFrom = 0;  // its faint (antialiased) ink above its ink starts at this row; 0: none
  };
  const Case cases[] = {
      {"size", 3, kUnsure, "Size"},
      {"Size", 6, kUnsure, "size"},
      {"size", 6, kUnsure, "size"},
      {"Size", 3, kUnsure, "Size"},
      {"size", 3, kSure, "size"},  // a sure word stays as read
      // A capital whose top rows are faint: its faint ink shows its height.
      {"Size", 5, kUnsure, "size"},
      {"Size", 5, kUnsure, "Size", 3},
  };
  for (const Case& c : cases) {
    Line line;
    if (c.faintFrom > 0) line.pattern(2, c.faintFrom, {"+++++", "+++++"});
    const QRect first = line.block(2, 5, c.firstTop);
    const QRect i = line.block(9, 2) | line.pattern(9, 3, {"##"});
    const QRect z = line.block(13, 5), e = line.block(20, 5);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const QString read = QString::fromLatin1(c.read);
    const auto result = correction.corrected({word(read, c.confidence,
                                                   {symbol(read.left(1), first), symbol("i", i), symbol("z", z), symbol("e", e)})});
    EXPECT_EQ(texts(result), QStringList({c.expected})) << c.read << " top " << c.firstTop << " faint from " << c.faintFrom;
  }
  // Capitals only: no x-height to tell by.
  Line capitals;
  const QRect s1 = capitals.block(2, 5, 3), o = capitals.block(9, 5, 3), s2 = capitals.block(16, 5, 3);
  EXPECT_EQ(texts(ScreenTextCorrection(dictionary({}), capitals.image())
                      .corrected({word("SOS", kUnsure, {symbol("S", s1), symbol("O", o), symbol("S", s2)})})),
            QStringList({"SOS"}));
}
