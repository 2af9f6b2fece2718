#include "screentext/ToolkitWords.h"

#include "screentext/CorrectionRules.h"
#include "screentext/DigitOnes.h"
#include "screentext/DottedLetters.h"
#include "screentext/LineLetters.h"
#include "screentext/SplitArches.h"
#include "screentext/WordSpaces.h"
#include "screentext/WordUnderscores.h"

#include <utility>

namespace vm::screentext {

bool mendToolkitWords(std::vector<ScreenTextCorrection::Word>& words, const QImage& line, bool* spacesShown) {
  if (spacesShown) *spacesShown = false;
  if (words.empty() || line.isNull()) return false;
  const LineLetters letters(line);
  if (letters.empty()) return false;
  // Underscores and periods inside names first: the blank under or after one is no word space.
  // A digit read as a letter before word spaces: a word space is looked for between letters and
  // digits.
  using Pass = bool (*)(std::vector<ScreenTextCorrection::Word>&, const LineLetters&);
  static constexpr std::pair<CorrectionRule, Pass> passes[] = {
      {CorrectionRule::WordUnderscores, restoreUnderscores},
      {CorrectionRule::JoinsAtPeriods, joinAtPeriods},
      {CorrectionRule::DigitOnes, mendDigitOnes},
      {CorrectionRule::WordSpaces, restoreWordSpaces},
      {CorrectionRule::DottedLetters, mendDottedLetters},
      {CorrectionRule::SplitArches, mendRnReadAsM},
      {CorrectionRule::RestoredDottedLetters, restoreDottedLetters},
  };
  bool changed = false;
  for (const auto& [rule, pass] : passes) {
    if (CorrectionRules::on(rule)) changed = pass(words, letters) || changed;
  }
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
