#include "platform/tesseract/ToolkitWords.h"

#include "platform/tesseract/DottedLetters.h"
#include "platform/tesseract/LineLetters.h"
#include "platform/tesseract/StemLetters.h"
#include "platform/tesseract/WordSpaces.h"
#include "platform/tesseract/WordUnderscores.h"

namespace vm::screentext {

bool mendToolkitWords(std::vector<ScreenTextCorrection::Word>& words, const QImage& line) {
  if (words.empty() || line.isNull()) return false;
  const LineLetters letters(line);
  if (letters.empty()) return false;
  // Underscores and periods inside names first: the blank under or after one is no word space.
  bool changed = restoreUnderscores(words, letters);
  changed = joinAtPeriods(words, letters) || changed;
  changed = restoreWordSpaces(words, letters) || changed;
  changed = mendDottedLetters(words, letters) || changed;
  changed = restoreDottedLetters(words, letters) || changed;
  changed = restoreStemLetters(words, letters) || changed;
  return changed;
}

}  // namespace vm::screentext
