#pragma once
// The rules that mend what the recognizer read from screen pixels, each by name, and a switch for
// each. Every rule is on; the benchmark and the tests switch one off to see what it adds
// (`bench_ocr --ablation`). A rule checks its switch where it would change the reading, so with a
// rule off the reading is what it would be without that rule's code.
//
// The switches are one process-wide word read without a lock (recognition runs on several worker
// threads); switching rules while a recognition runs gives that recognition either setting.
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

namespace vm::screentext {

enum class CorrectionRule : int {
  // Line finding: marks peeled off lines, lines joined into rows.
  FilledGrounds,
  RowsAcrossFills,
  ReversedCells,
  CheckBoxes,
  WidgetMarks,
  WindowChrome,
  RowBars,
  BarsAtRowEnds,
  BarsBetweenCells,
  RowCells,
  TerminalRows,
  ListBullets,
  DrawnBranches,
  TableRows,
  GridRows,
  // Reading again.
  GlyphsApart,
  LoneGlyphLines,
  LostLines,
  LoneZeros,
  OtherReadingWords,
  SureCharacters,
  // Unsure words against the line's pixels (ScreenTextCorrection).
  WordJoins,
  CommaPeriods,
  AscenderLetters,
  CaseByHeight,
  RnMSpellings,
  StraightQuotes,
  // Toolkit text (ToolkitWords).
  WordUnderscores,
  JoinsAtPeriods,
  DigitOnes,
  WordSpaces,
  DottedLetters,
  SplitArches,
  RestoredDottedLetters,
  AlikeGlyphs,
  // Fixed-pitch cells (FixedPitchSpacing, CellSigns, ScreenCells).
  FixedPitchSpacing,
  ShortLineCells,
  RuleLines,
  AlikeCells,
  AlikeCellsOverShapes,
  CellUnderscores,
  FaintCellSigns,
  CellTildes,
  CellBrackets,
  CellBracketEls,
  CellParentheses,
  CellAtSigns,
  CellZeros,
  CellQuotes,
  CellBackticks,
  CellColons,
  CellDollars,
  CellQuestionMarks,
  CellSemicolons,
  CellGs,
  CellCs,
  CellCarets,
  CellCapitalIs,
  CellHyphens,
  Count
};

struct CorrectionRuleInfo {
  CorrectionRule rule;
  const char* name;   // as `bench_ocr --ablation` prints it and `--ablation-rules` takes it
  const char* mends;  // one line
};

class CorrectionRules {
 public:
  // Every rule once, in the order of CorrectionRule.
  static std::span<const CorrectionRuleInfo> all();
  static const CorrectionRuleInfo& infoOf(CorrectionRule rule);
  static std::optional<CorrectionRule> named(const QString& name);

  // Cheap enough for the innermost decision of a rule.
  static bool on(CorrectionRule rule) { return (off_.load(std::memory_order_relaxed) & bitOf(rule)) == 0; }

  // For the benchmark and the tests.
  static void setOn(CorrectionRule rule, bool on);
  static void setAllOn() { off_.store(0, std::memory_order_relaxed); }

 private:
  static std::uint64_t bitOf(CorrectionRule rule) { return std::uint64_t(1) << int(rule); }
  static std::atomic<std::uint64_t> off_;
};

static_assert(int(CorrectionRule::Count) <= 64, "one bit a rule");

// A rule switched off while in scope (tests).
class CorrectionRuleOff {
 public:
  explicit CorrectionRuleOff(CorrectionRule rule) : rule_(rule) { CorrectionRules::setOn(rule_, false); }
  ~CorrectionRuleOff() { CorrectionRules::setOn(rule_, true); }
  CorrectionRuleOff(const CorrectionRuleOff&) = delete;
  CorrectionRuleOff& operator=(const CorrectionRuleOff&) = delete;

 private:
  CorrectionRule rule_;
};

}  // namespace vm::screentext
