// A line whose every character the recognizer read surely is kept, however it doubted the line's
// long words: a browser's address bar, and the judgement itself on characters made up for it.
#include <gtest/gtest.h>

#include "ScreenCrops.h"
#include "screentext/CorrectionRules.h"
#include "screentext/SureCharacters.h"

using namespace vm;
using recognition_test::holds;
using recognition_test::joined;
using recognition_test::linesReadIn;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;
using Word = ScreenTextCorrection::Word;

namespace {

// One word of one character per confidence.
Word wordOf(std::initializer_list<double> confidences) {
  Word word;
  word.confidence = 10;
  for (double c : confidences) {
    word.symbols.push_back({QStringLiteral("a"), {}, {}, c});
    word.text += QLatin1Char('a');
  }
  return word;
}

}  // namespace

// Dillo's address bar, DejaVu Sans 13 px on green: the path came back at 19 % from Tesseract's word
// confidence and was dropped with the noise under 40 %.
TEST(SureCharacters, AnAddressBarsPathIsKept) {
  const char* file = "dillo-address-bar.png";
  const char* path = "file:/work/try6/files/sheet.html";
  const QStringList texts = linesReadIn(file);
  EXPECT_TRUE(holds(texts, path)) << joined(texts).toStdString();
  const CorrectionRuleOff off(CorrectionRule::SureCharacters);
  EXPECT_FALSE(holds(linesReadIn(file), path));
}

TEST(SureCharacters, OnlyCharactersEachSureAndVerySureOnAverageCount) {
  struct Case {
    const char* name;
    std::vector<Word> words;
    std::optional<double> confidence;
  };
  const Word noSymbols{QStringLiteral("abc"), 99, {}, {}};
  const std::vector<Case> cases = {
      {"every character sure", {wordOf({99, 98}), wordOf({99, 96})}, 98},
      {"one hesitation among many sure", {wordOf({99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 88})}, 98.08333333333333},
      {"one character far less sure", {wordOf({99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 80})}, std::nullopt},
      {"each sure, on average not very", {wordOf({95, 96, 94}), wordOf({96})}, std::nullopt},
      {"a word without its characters", {wordOf({99, 99}), noSymbols}, std::nullopt},
      {"no words", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = screentext::sureCharactersConfidence(c.words);
    ASSERT_EQ(got.has_value(), c.confidence.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.confidence, 1e-9) << c.name;
    }
  }
  const CorrectionRuleOff off(CorrectionRule::SureCharacters);
  EXPECT_FALSE(screentext::sureCharactersConfidence({wordOf({99, 99})}));
}
