#include "screentext/SureCharacters.h"

#include <algorithm>

#include "screentext/CorrectionRules.h"

namespace vm::screentext {

namespace {
// Every character at least this sure (0-100): one glyph the recognizer hesitated over (87 % for an
// "l" at a line's end) is common in text read right; noise has several far lower.
constexpr double kLeastCharacter = 85;
// And this sure on average: text read right averages 98-99 %, noise 88-96 %.
constexpr double kMeanCharacters = 97;
}  // namespace

std::optional<double> sureCharactersConfidence(const std::vector<ScreenTextCorrection::Word>& words) {
  if (!CorrectionRules::on(CorrectionRule::SureCharacters)) return std::nullopt;
  double least = 100, sum = 0;
  int count = 0;
  for (const auto& word : words) {
    if (word.symbols.empty()) return std::nullopt;
    for (const auto& symbol : word.symbols) {
      least = std::min(least, symbol.confidence);
      sum += symbol.confidence;
      ++count;
    }
  }
  if (count == 0 || least < kLeastCharacter || sum / count < kMeanCharacters) return std::nullopt;
  return sum / count;
}

}  // namespace vm::screentext
