/*
 * Holds the table that gives each correction rule its name and one-line description, and the word
 * of switches that turns rules off. A rule's enum value serves twice: as its index in the table
 * and as the number of its bit in the word. The table is constant and its order is checked at
 * compile time, so lookups by rule are plain indexing, while a lookup by name walks the table.
 * Switching a rule changes one bit of the shared word, which the inline test in the header reads
 * back.
 */
#include "screentext/CorrectionRules.h"

#include <array>

namespace vm::screentext {

// A set bit means off, so zero is every rule on and no start-up code has to fill the word. The
// initializer is a constant, so the word is ready before the dynamic initialization of other
// static objects.
std::atomic<std::uint64_t> CorrectionRules::off_{0};

namespace {

using R = CorrectionRule;

// A new rule needs an enumerator before Count and an entry here at the same position. The array's
// size comes from Count, so an entry too many does not compile, and one too few leaves a zeroed
// last element, which inOrder() catches. The names are written out rather than derived from the
// enumerators, and nothing here checks that they differ from each other.
constexpr std::array<CorrectionRuleInfo, size_t(R::Count)> kRules = {{
    {R::FilledGrounds, "filled-grounds", "text on a box of its own flat colour (reverse video, a flat button) is read on that colour"},
    {R::RowsAcrossFills, "rows-across-fills", "a word on a filled box continues the row of the words beside it"},
    {R::ReversedCells, "reversed-cells", "a letter in a cell of another colour (a block cursor on it) is read within its word"},
    {R::CheckBoxes, "check-boxes", "a check box touching a label's first letter is peeled off the line"},
    {R::WidgetMarks, "widget-marks", "arrows, radio marks and bars at a line's ends are peeled off"},
    {R::WindowChrome, "window-chrome", "title-bar buttons and window chrome are no lines of text"},
    {R::RowBars, "row-bars", "an upright bar inside a table cell is read with the cell"},
    {R::BarsAtRowEnds, "bars-at-row-ends", "an upright bar in a cell a blank cell or less before or after a fixed-pitch line is read with it"},
    {R::BarsBetweenCells, "bars-between-cells", "a bar in a cell of a fixed-pitch row joins the parts a few cells before and after it (a compiler's \"3 | code\")"},
    {R::RowCells, "row-cells", "a line set close after another on its baseline continues its row"},
    {R::TerminalRows, "terminal-rows", "fixed-pitch words in the cells of one row are one line however far apart (a man page's header)"},
    {R::ListBullets, "list-bullets", "a list bullet found in the pixels starts its line"},
    {R::DrawnBranches, "drawn-branches", "a tree's branch drawn in box-drawing signs before a line (\"├── \") is read from the pixels"},
    {R::TableRows, "table-rows", "the cells of one table row are joined into one line"},
    {R::GridRows, "grid-rows", "cells with a grid's rule between them, as between two cells of another row, are one row (a bordered table)"},
    {R::GlyphsApart, "glyphs-apart", "touching capitals or digits are cut apart and read again"},
    {R::LoneGlyphLines, "lone-glyph-lines", "a located line read as nothing is read again as one line, smaller"},
    {R::LostLines, "lost-lines", "a block read as nothing is read again beside others of its column"},
    {R::LoneZeros, "lone-zeros", "a line of one ring with a dot or slash inside is \"0\" (an exit status)"},
    {R::OtherReadingWords, "other-reading-words", "a doubtful word takes the far surer word of the other enlargement"},
    {R::SureCharacters, "sure-characters", "a line whose every character was read surely is kept, however the recognizer doubted its long words (an address bar's path)"},
    {R::WordJoins, "word-joins", "two unsure words apart by a narrow gap that make a word or a path are one"},
    {R::CommaPeriods, "comma-periods", "a symmetric comma is a period, a semicolon of two alike dots a colon, \",.\" read from one dot a period"},
    {R::AscenderLetters, "ascender-letters", "\"n\" whose stroke rises above the x-height takes \"h\" (its alternative)"},
    {R::CaseByHeight, "case-by-height", "c, o, s, u, v, w, x, z take the case their height shows"},
    {R::RnMSpellings, "rn-m-spellings", "a word that is no word but becomes one with rn for m (or m for rn)"},
    {R::StraightQuotes, "straight-quotes", "curly quotes whose pixels are upright ticks are straight"},
    {R::WordUnderscores, "word-underscores", "an underscore read as a word space joins its two words"},
    {R::JoinsAtPeriods, "joins-at-periods", "\"maria. lopez\": a period tight on both sides joins (toolkit text)"},
    {R::DigitOnes, "digit-ones", "a flagged stem read l, I, i or T is a \"1\""},
    {R::WordSpaces, "word-spaces", "a word space the pixels show but the recognizer left out"},
    {R::DottedLetters, "dotted-letters", "an \"i\" or \"!\" over an undotted stem is \"l\""},
    {R::SplitArches, "split-arches", "an \"m\" whose middle arch is broken is \"rn\""},
    {R::RestoredDottedLetters, "restored-dotted-letters", "a dot no symbol covers puts back an \"i\""},
    {R::AlikeGlyphs, "alike-glyphs", "letters and digits of proportional text with the same pixels take the sign most of them were read as (\"4586\" beside \"16G\")"},
    {R::FixedPitchSpacing, "fixed-pitch-spacing", "a fixed-pitch line is spaced by its cells"},
    {R::ShortLineCells, "short-line-cells", "a line of too few glyphs for a pitch of its own takes the picture's"},
    {R::RuleLines, "rule-lines", "a fixed-pitch line of dashes and the pluses where columns cross them is read from its cells (psql's \"----+----\")"},
    {R::AlikeCells, "alike-cells", "cells with the same pixels take the sign most of them were read as"},
    {R::AlikeCellsOverShapes, "alike-over-shapes", "a sign a cell's shape decided yields to the reading of most cells of its pixels"},
    {R::CellUnderscores, "cell-underscores", "a bar on the baseline in a cell is an underscore"},
    {R::FaintCellSigns, "faint-cell-signs", "an underscore, hyphen or colon too pale to be ink in an empty cell"},
    {R::CellTildes, "cell-tildes", "a tilde's shape in its cell is \"~\""},
    {R::CellBrackets, "cell-brackets", "a bracket's or brace's shape in its cell is that bracket"},
    {R::CellBracketEls, "cell-bracket-els", "a stem read \"]\" with an arm at its top alone is \"l\""},
    {R::CellParentheses, "cell-parentheses", "an arc read \"C\" that reaches below the baseline is \"(\""},
    {R::CellAtSigns, "cell-at-signs", "one cell read as several signs, one of them \"@\", is the \"@\""},
    {R::CellZeros, "cell-zeros", "a zero's ring read 6, 8, 9, @, C, Q or a copyright sign is \"0\""},
    {R::CellQuotes, "cell-quotes", "upright ticks read as an asterisk or curly quotes are straight quotes"},
    {R::CellBackticks, "cell-backticks", "a lone tick over the x-height leaning down to the right, or a flat bar at the line's top read as a quote, is \"`\""},
    {R::CellColons, "cell-colons", "two alike dots one above the other are \":\""},
    {R::CellDollars, "cell-dollars", "an S with a stroke through it is \"$\""},
    {R::CellQuestionMarks, "cell-question-marks", "a mark over a lone dot read as a letter is \"?\" or \"!\""},
    {R::CellSemicolons, "cell-semicolons", "a dot over a tail below the baseline is \";\""},
    {R::CellGs, "cell-gs", "a \"6\" whose bowl is open is \"G\""},
    {R::CellCs, "cell-cs", "an \"e\" without a middle bar is \"c\""},
    {R::CellCarets, "cell-carets", "a peak high in its cell (or on a line of flat signs alone) whose legs part downwards is \"^\""},
    {R::CellCapitalIs, "cell-capital-is", "a stem read 1, l or | with alike bars across its top and foot is \"I\""},
    {R::CellHyphens, "cell-hyphens", "a flat bar at the hyphens' height across several cells, read as dashes, is that many \"-\""},
}};

// Compares each entry's rule with its index. If the entries for RowBars (6) and BarsAtRowEnds (7)
// were swapped, index 6 would hold rule 7 and the result would be false.
constexpr bool inOrder() {
  for (size_t i = 0; i < kRules.size(); ++i) {
    // An entry left out also fails here: those after it move up one place, and the zeroed element
    // at the end claims to be rule 0.
    if (size_t(kRules[i].rule) != i) return false;
  }
  return true;
}
// Without this, a misplaced entry would compile and infoOf() would return another rule's name and
// description.
static_assert(inOrder(), "the table lists each rule at its own place");

}  // namespace

// The span views the static table, so it stays valid for the whole run and callers own nothing.
std::span<const CorrectionRuleInfo> CorrectionRules::all() { return kRules; }

// The index is unchecked: `rule` must be one of the listed rules, as Count is one past the end.
const CorrectionRuleInfo& CorrectionRules::infoOf(CorrectionRule rule) { return kRules[size_t(rule)]; }

// The match is exact and case-sensitive: "row-cells" gives RowCells, "Row-Cells" gives nothing. If
// two entries shared a name, the first would be found.
std::optional<CorrectionRule> CorrectionRules::named(const QString& name) {
  for (const CorrectionRuleInfo& info : kRules) {
    // The names are plain ASCII, so reading them as Latin-1 changes nothing. That would not hold
    // for the descriptions, one of which contains box-drawing signs.
    if (name == QLatin1String(info.name)) return info.rule;
  }
  // An unknown or empty name ends here, and the caller decides what that means.
  return std::nullopt;
}

// Sets a state and keeps no count: switching a rule off twice and on once leaves it on.
void CorrectionRules::setOn(CorrectionRule rule, bool on) {
  if (on) {
    // Clears this rule's bit alone. With ReversedCells (2) and CheckBoxes (3) off the word is 12;
    // switching ReversedCells on clears 4 and leaves 8.
    off_.fetch_and(~bitOf(rule), std::memory_order_relaxed);
  } else {
    // One atomic step, so two threads switching different rules cannot lose each other's change,
    // as a separate load and store could. Relaxed order is enough because no other data is
    // published through the word.
    off_.fetch_or(bitOf(rule), std::memory_order_relaxed);
  }
}

}  // namespace vm::screentext
