#include "screentext/ToolkitWords.h"

#include "screentext/BlankSigns.h"
#include "screentext/DigitOnes.h"
#include "screentext/DottedLetters.h"
#include "screentext/LineLetters.h"
#include "screentext/SplitArches.h"
#include "screentext/StemLetters.h"
#include "screentext/WordSpaces.h"
#include "screentext/WordUnderscores.h"

namespace vm::screentext {

bool mendToolkitWords(std::vector<ScreenTextCorrection::Word>& words, const QImage& line, bool* spacesShown) {
  if (spacesShown) *spacesShown = false;
  if (words.empty() || line.isNull()) return false;
  const LineLetters letters(line);
  if (letters.empty()) return false;
  // Underscores and periods inside names first: the blank under or after one is no word space.
  bool changed = dropSignsOverBlanks(words, letters);
  changed = periodsReadAsUnderscores(words, letters) || changed;
  changed = underscoresReadAsPeriods(words, letters) || changed;
  changed = restoreUnreadUnderscores(words, letters) || changed;
  changed = restoreUnderscores(words, letters) || changed;
  changed = joinAtPeriods(words, letters) || changed;
  changed = joinAtUnreadPeriods(words, letters) || changed;
  // A digit read as a letter first: a word space is looked for between letters and digits.
  changed = mendDigitOnes(words, letters) || changed;
  changed = mendClosedZeros(words, letters) || changed;
  changed = restoreWordSpaces(words, letters) || changed;
  changed = mendDottedLetters(words, letters) || changed;
  changed = mendDotlessJs(words, letters) || changed;
  changed = mendRnReadAsM(words, letters) || changed;
  changed = restoreDottedLetters(words, letters) || changed;
  changed = restoreStemLetters(words, letters) || changed;
  if (spacesShown) *spacesShown = wordSpacesShown(words, letters);
  return changed;
}

bool showsGlyphsOf(const QImage& line, const QString& text) {
  if (line.isNull()) return false;
  const LineLetters letters(line);
  if (letters.empty()) return false;
  const auto glyphs = letters.glyphsIn(QRectF(line.rect()));
  int count = 0;
  for (const QChar c : text) count += c.isLetterOrNumber();
  // Touching glyphs make one mark ("Ki"); a letter is never read out of nothing.
  const int seen = int(glyphs.size());
  return seen >= 3 && count >= seen && count <= 2 * seen;
}

}  // namespace vm::screentext
