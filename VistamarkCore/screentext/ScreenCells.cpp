#include "screentext/ScreenCells.h"

#include "screentext/CellGrid.h"
#include "screentext/CellShapes.h"
#include "screentext/CorrectionRules.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace vm::screentext {

namespace {

// The most two pixels of the same sign may differ (0-255): a neighbour's faint edge.
constexpr int kMostDifference = 40;
// A group's nearest group of cells surely read tells its sign when the nearest of another sign is
// this much farther.
constexpr double kClearlyNearer = 0.8;
// A sign becomes the cells' when at least this many were read (two of them as it, more than as
// any other sign)...
constexpr size_t kFewestAgreeing = 3;
// ... and no more than this share of them as something else.
constexpr double kMostDissent = 0.5;

// Letters whose ink spans the x-height and no more; letters rising above it; letters below the
// baseline.
const QString kXHeightLetters = QStringLiteral("acemnorsuvwxz");
const QString kAscenderLetters = QStringLiteral("bdfhkl");
const QString kDescenderLetters = QStringLiteral("gjpqy");

bool isCurlyQuote(const QString& sign) {
  static const QString curly = QStringLiteral("\u2018\u2019\u201C\u201D");
  return sign.size() == 1 && curly.contains(sign);
}

bool tallSign(QChar c) { return c.isDigit() || (c.isLetter() && c.isUpper()); }

// Whether two cells' ink weighs about the same: a bold sign's weighs a fifth more or over.
bool alikeInkWeight(const CellInk& a, const CellInk& b) {
  constexpr double kMostHeavier = 1.1;
  long sumA = 0, sumB = 0;
  for (const uint8_t v : a.ink) sumA += v;
  for (const uint8_t v : b.ink) sumB += v;
  return double(std::max(sumA, sumB)) <= kMostHeavier * double(std::min(sumA, sumB));
}

// How far apart two cells' pixels are with the second's moved a column to the left or right.
double inkDistanceAside(const CellInk& a, const CellInk& b) {
  double best = 255;
  if (a.width != b.width || a.rows != b.rows || a.ink.size() != b.ink.size() || a.ink.empty()) return best;
  for (const int shift : {-1, 1}) {
    long sum = 0;
    for (int y = 0; y < a.rows; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const int from = x + shift;
        const int other = from >= 0 && from < b.width ? b.ink[size_t(y * b.width + from)] : 0;
        sum += std::abs(int(a.ink[size_t(y * a.width + x)]) - other);
      }
    }
    best = std::min(best, double(sum) / double(a.ink.size()));
  }
  return best;
}

struct Member {
  CellLine* line;
  ReadCell* cell;
};

// Cells with the same pixels, and what they were read as.
struct Group {
  std::pair<int, int> font;  // cell width and rows
  QRect box;                 // of the ink, in the cell
  std::vector<Member> members;
  size_t voters = 0;  // members read as something
  std::vector<std::pair<QString, size_t>> readings;  // most read first
  bool strong = false;  // most were read as one sign
  const QString& most() const { return readings.front().first; }
  const CellInk& ink() const { return members.front().cell->pixels; }  // every member's
};

// Whether `other`, a group of `g`'s font apart from it, was surely read as `sign`.
bool surelyReadAs(const Group& other, const Group& g, const QString& sign) {
  return &other != &g && other.strong && other.font == g.font && other.most() == sign;
}

// The row most of the groups' ink starts at, each group counting with its cells.
int usualTop(const std::vector<const Group*>& groups) {
  std::map<int, size_t> tops;
  for (const Group* g : groups) tops[g->box.top()] += g->members.size();
  const auto most = std::max_element(tops.begin(), tops.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == tops.end() ? -1 : most->first;
}

// Whether a group's ink has the height the sign needs: an x-height letter's top is the
// x-height's, a capital's or digit's the capitals' (a "P" is no "r"), a descender reaches below
// the baseline. Other signs, and fonts whose rows are not known, fit.
bool fitsHeight(const QString& sign, const Group& g, const FontRows& rows) {
  if (sign.size() != 1 || !rows.known()) return true;
  static const QString roundTops = QStringLiteral("CGOQS0235689");
  const QChar c = sign[0];
  const int baseline = CellInk::baselineRowFor(g.font.first);
  if (kXHeightLetters.contains(c)) return std::abs(g.box.top() - rows.xHeightTop) <= 1 && std::abs(g.box.bottom() - baseline) <= 1;
  if (kAscenderLetters.contains(c)) return g.box.top() <= rows.xHeightTop - 2;
  if (kDescenderLetters.contains(c)) return g.box.bottom() > baseline + 1;
  // Round tops reach a pixel over the capitals' flat ones.
  if (tallSign(c)) {
    const bool onBaseline = c == QLatin1Char('Q') || c == QLatin1Char('J') || std::abs(g.box.bottom() - baseline) <= 1;
    return onBaseline && (roundTops.contains(c) ? std::abs(g.box.top() - rows.capitalTop) <= 1 : g.box.top() == rows.capitalTop);
  }
  return true;
}

}  // namespace

double inkDistance(const CellInk& a, const CellInk& b) {
  if (a.width != b.width || a.rows != b.rows || a.ink.size() != b.ink.size() || a.ink.empty()) return 255;
  long sum = 0;
  for (size_t i = 0; i < a.ink.size(); ++i) sum += std::abs(int(a.ink[i]) - int(b.ink[i]));
  return double(sum) / double(a.ink.size());
}

namespace {

// Whether two cells of the same sign's box show one glyph: alike but for a pixel or two of a
// neighbour's edge, or far nearer a column aside (cells the line's columns cut elsewhere; in
// another colour the antialiasing differs a little too).
bool sameGlyphOtherwise(const CellInk& a, const CellInk& b) {
  constexpr double kEdgeOnly = 3, kFarNearerAside = 0.5;
  const double here = inkDistance(a, b);
  return here <= kEdgeOnly || inkDistanceAside(a, b) <= kFarNearerAside * here;
}

// Whether two cells' ink is the same in all their columns but `margin` at each side.
bool sameInkWithin(const CellInk& a, const CellInk& b, int margin) {
  if (a.width != b.width || a.rows != b.rows || a.ink.size() != b.ink.size()) return false;
  for (int y = 0; y < a.rows; ++y) {
    for (int x = margin; x + margin < a.width; ++x) {
      const size_t i = size_t(y * a.width + x);
      if (std::abs(int(a.ink[i]) - int(b.ink[i])) > kMostDifference) return false;
    }
  }
  return true;
}

}  // namespace

bool sameInnerInk(const CellInk& a, const CellInk& b) { return sameInkWithin(a, b, 1); }

bool oneCellGrid(const CellLine& a, const CellLine& b) {
  if (a.pitch <= 0 || b.pitch <= 0) return false;
  // A terminal's cells are whole pixels wide: two lines' pitches found within a tenth of one
  // whole number are that number (a small error in either would add up over a wide row).
  const long whole = std::lround((a.pitch + b.pitch) / 2);
  if (std::abs(a.pitch - double(whole)) > 0.12 || std::abs(b.pitch - double(whole)) > 0.12) return false;
  const double cells = (b.phase - a.phase) / double(whole);
  return std::abs(cells - std::round(cells)) * double(whole) <= std::max(1.0, double(whole) / 6);
}

bool inCellMiddles(const CellLine& line, const std::vector<double>& centres) {
  if (line.pitch <= 0) return false;
  const CellGrid grid{line.phase + line.pitch / 2, line.pitch};  // `phase` is where a cell starts
  return std::all_of(centres.begin(), centres.end(), [&](double centre) { return grid.centres(centre); });
}

std::optional<int> screenPitchOf(const std::vector<const CellLine*>& lines) {
  constexpr int kFewestCells = 12;
  std::map<int, int> cells;
  for (const CellLine* line : lines) {
    for (const ReadCell& cell : line->cells) {
      if (!cell.piece && cell.pixels.width > 0) ++cells[cell.pixels.width];
    }
  }
  std::optional<int> pitch;
  int most = kFewestCells - 1;
  for (const auto& [width, count] : cells) {
    if (count > most) pitch = width, most = count;
  }
  return pitch;
}

bool sameCellInk(const CellInk& a, const CellInk& b) { return sameInkWithin(a, b, 0); }

namespace {

// The groups of alike cells on one screen, and the sign each takes.
class CellVote {
 public:
  explicit CellVote(std::vector<CellLine*>& lines);
  // Gives each group's cells the sign the group takes; rewrites their lines' texts.
  void settle();

 private:
  QString settled(const Group& g) const;
  // What most read does not have the glyph's height: the reading most read that has it; or the
  // sign of the cells surely read that differ only in their outer columns (where a neighbour
  // reaches in), when it has that height; or the nearest surely read sign; or the other case of a
  // letter whose cases differ mostly in height ("Lib" for "lib").
  QString ofItsHeight(const Group& g) const;
  // The sign of the cells surely read whose pixels are nearest these, with ink of the same extent,
  // when it is one of their own readings (in either case): a bold "l" read "1", "L" and "l" beside
  // the plain "l".
  QString nearestReading(const Group& g) const;
  // Whether the group's cells have an "@"'s shape (a prompt's bold "@" read "e", "c" or "G").
  bool atSignShaped(const Group& g) const;
  // The same of one cell of touching glyphs, by its own columns' ink (the bold prompt's "@"
  // touching its neighbours, read "e").
  bool atSignPiece(const Member& piece) const;
  bool tildePiece(const Member& piece) const { return tildeInk(piece.cell->aligned, rowsOf(piece.cell->aligned)); }
  // A small letter whose capital has its shape, read in cells that reach the capitals' top where the
  // cells of the font surely read as that small letter stand lower: the capital ("Would" read
  // "would" at 10 px, where capitals stand a row over the x-height). Empty otherwise.
  QString capitalOverSmall(const Group& g) const;
  // A stem read as an el (by some cells at least) with an arm to its left only on its top and a
  // foot to both sides, where the font's els surely read end in a tail to the right: a one
  // ("sda1" read "sdal").
  bool oneBesideTailedEls(const Group& g) const;
  // A ring read as a zero, empty in its middle where more of the font's zeros surely read have a
  // dot or a slash: an "O" (or an "o" of the x-height) ("-O2" read "-02").
  QString ringWithoutZerosMark(const Group& g) const;
  // Read as a "u" or a "v" (by some cells at least, the others reading an "o", or two of those in
  // one cell), but closed at its top: an "o". A "v"'s arms stand apart at its top; a "u"'s stems
  // may have a serif reaching in from one side.
  bool closedRoundReadOpen(const Group& g) const;
  // A cell holds one sign: read as two signs by some of the group's cells and as one of them
  // alone by all the others, it is that one ("site§$" beside "site$"). Nothing otherwise.
  QString oneOfTwoRead(const Group& g) const;
  // Whether `m`, a cell whose shape decided another sign than the recognizer's reading, takes back
  // that reading, `sign` (the group's): most of the group's cells were read so with nothing decided,
  // and the font's cells surely read as the decided sign have other pixels.
  bool readBackOverShape(const Group& g, const Member& m, const QString& sign) const;
  // Read as one letter in both cases, too few times to settle it: the case whose height the
  // cells have by the font's rows ("CRON" read "cRON" beside "Linking C"). Empty otherwise.
  QString caseOfItsHeight(const Group& g) const;
  // Whether other cells of the font, at least `atLeast` of them, were surely read as `sign`.
  bool claimedElsewhere(const Group& g, const QString& sign, size_t atLeast) const;
  // The same, by cells whose ink weighs about as much as these (not the sign in bold) and is not
  // theirs but for a faint edge or a column aside.
  bool claimedAtItsWeight(const Group& g, const QString& sign, size_t atLeast) const;
  // One of the group's readings other than its most, that no other cells surely are (only a
  // digit for a digit when `digitsOnly`).
  QString unclaimedReading(const Group& g, bool digitsOnly) const;
  bool usable(const Group& g, const QString& sign) const {
    return sign.size() == 1 && !isCurlyQuote(sign) && fitsHeight(sign, g, rowsOf(g));
  }
  const FontRows& rowsOf(const Group& g) const { return rowsOf(g.font); }
  const FontRows& rowsOf(const CellInk& cell) const { return rowsOf(std::pair(cell.width, cell.rows)); }
  const FontRows& rowsOf(const std::pair<int, int>& font) const {
    static const FontRows unknown;
    const auto at = fonts_.find(font);
    return at == fonts_.end() ? unknown : at->second;
  }

  // Groups of the same box whose pixels differ only where both are fainter than ink (antialiasing
  // a little over the threshold of alike) are one glyph: their cells vote together.
  void poolFaintlyDifferentGroups();

  // The sign of the groups surely read whose cells' own columns show the piece's ink but in its
  // outer ones, when they all are one sign; nothing otherwise.
  QString pieceSign(const Member& piece, const std::vector<QString>& signs) const;

  std::vector<Group> groups_;
  std::vector<Member> pieces_;  // cells of glyphs across several cells
  std::map<std::pair<int, int>, FontRows> fonts_;
};

CellVote::CellVote(std::vector<CellLine*>& lines) {
  // Cells of the same sign have the same box of ink: only those are compared.
  std::map<std::tuple<int, int, int, int, int, int>, std::vector<size_t>> byBox;
  for (CellLine* line : lines) {
    for (ReadCell& cell : line->cells) {
      if (cell.piece) {
        pieces_.push_back(Member{line, &cell});
        continue;
      }
      const QRect box = boxOf(cell.pixels);
      if (box.isNull()) continue;
      auto& candidates = byBox[{cell.pixels.width, cell.pixels.rows, box.left(), box.top(), box.width(), box.height()}];
      const auto same = std::find_if(candidates.begin(), candidates.end(), [&](size_t g) {
        return sameCellInk(groups_[g].ink(), cell.pixels);
      });
      if (same == candidates.end()) {
        candidates.push_back(groups_.size());
        Group group;
        group.font = {cell.pixels.width, cell.pixels.rows};
        group.box = box;
        group.members.push_back(Member{line, &cell});
        groups_.push_back(std::move(group));
      } else {
        groups_[*same].members.push_back(Member{line, &cell});
      }
    }
  }
  poolFaintlyDifferentGroups();
  for (Group& g : groups_) {
    std::map<QString, size_t> counts;
    for (const Member& m : g.members) {
      if (!m.cell->sign.isEmpty()) ++counts[m.cell->sign], ++g.voters;
    }
    // A curly quote read in cells whose pixels others show read as the straight quote is that
    // quote: a font draws the two apart ("sed -n ‘12,13p'" read with one quote of each).
    for (const auto& [curly, straight] : {std::pair{u"\u2018", u"'"}, std::pair{u"\u2019", u"'"},
                                          std::pair{u"\u201C", u"\""}, std::pair{u"\u201D", u"\""}}) {
      const auto from = counts.find(QString::fromUtf16(curly)), to = counts.find(QString::fromUtf16(straight));
      if (from != counts.end() && to != counts.end()) to->second += from->second, counts.erase(from);
    }
    g.readings.assign(counts.begin(), counts.end());
    std::stable_sort(g.readings.begin(), g.readings.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (g.readings.empty()) g.readings.push_back({QString(), 0});
    const size_t agreeing = g.readings.front().second;
    const size_t second = g.readings.size() > 1 ? g.readings[1].second : 0;
    g.strong = g.voters >= kFewestAgreeing && agreeing >= 2 && agreeing > second &&
               double(g.voters - agreeing) <= kMostDissent * double(g.voters) &&
               g.most().size() == 1 && !isCurlyQuote(g.most());
  }
  // Each font's rows, from the groups surely read as an x-height letter or a capital or digit.
  std::map<std::pair<int, int>, std::pair<std::vector<const Group*>, std::vector<const Group*>>> sure;
  for (const Group& g : groups_) {
    if (!g.strong) continue;
    if (kXHeightLetters.contains(g.most()[0])) sure[g.font].first.push_back(&g);
    if (tallSign(g.most()[0])) sure[g.font].second.push_back(&g);
  }
  for (const auto& [font, both] : sure) fonts_[font] = {usualTop(both.first), usualTop(both.second)};
}

QString CellVote::settled(const Group& g) const {
  // Read as an "s" or an "S" (or as itself, or as two of those), with a dollar sign's stroke out
  // of both ends.
  static const QString dollarReadings = QStringLiteral("sS$");
  if (std::all_of(g.readings.begin(), g.readings.end(), [](const auto& r) {
        return !r.first.isEmpty() && std::all_of(r.first.begin(), r.first.end(), [](QChar c) { return dollarReadings.contains(c); });
      }) && g.voters > 0 && dollarShaped(g.ink())) {
    return QStringLiteral("$");
  }
  if (g.voters >= 1 && atSignShaped(g)) return QStringLiteral("@");
  if (closedRoundReadOpen(g)) return QStringLiteral("o");
  if (const QString capital = capitalOverSmall(g); !capital.isEmpty()) return capital;
  if (g.voters >= 1 && !fitsHeight(g.most(), g, rowsOf(g))) return ofItsHeight(g);
  if (std::any_of(g.readings.begin(), g.readings.end(), [](const auto& r) {
        return r.first == QLatin1String("l") || r.first == QLatin1String("I") || r.first == QLatin1String("|");
      }) && oneBesideTailedEls(g)) {
    return QStringLiteral("1");
  }
  if (g.voters >= 1 && g.most() == QLatin1String("0")) {
    if (const QString o = ringWithoutZerosMark(g); !o.isEmpty()) return o;
  }
  if (!g.strong) {
    if (const QString one = oneOfTwoRead(g); !one.isEmpty()) return one;
    if (const QString letter = caseOfItsHeight(g); !letter.isEmpty()) return letter;
    if (g.voters < kFewestAgreeing) return {};
    // Read as two signs alike often, one of them surely other cells' of the font: the other
    // ("ls -l" read "1s -1 --co1or" and "ls" elsewhere, beside the digits' ones).
    if (g.readings.size() >= 2 && g.readings[0].second == g.readings[1].second && g.readings[0].second >= 2) {
      const QString& a = g.readings[0].first;
      const QString& b = g.readings[1].first;
      const bool aElsewhere = claimedElsewhere(g, a, g.voters + 1), bElsewhere = claimedElsewhere(g, b, g.voters + 1);
      if (aElsewhere != bElsewhere) {
        const QString& other = aElsewhere ? b : a;
        if (usable(g, other) && !claimedElsewhere(g, other, 1)) return other;
      }
    }
    return nearestReading(g);
  }
  // A sign has one shape in a font: when more cells of other pixels were surely read as it too,
  // these are another sign: the nearest surely read (which may be the same sign drawn otherwise,
  // a bold "l" beside the plain one), or one of their own readings that no other cells surely are.
  // Only where the font's rows say the other reading has the glyph's height. Cells claiming the
  // sign in another weight only are that sign drawn otherwise: they keep it ("ls" beside the
  // prompt's bold "l" is no "1s"); in the same weight, the nearest being that sign tells nothing
  // (an "8" read "0" is nearest the zeros). A digit read for a digit needs no rows: digits are
  // of one height.
  if (rowsOf(g).known() && claimedElsewhere(g, g.most(), g.voters + 1)) {
    const bool atItsWeight = claimedAtItsWeight(g, g.most(), g.voters + 1);
    if (const QString nearest = nearestReading(g); !nearest.isEmpty() && (nearest != g.most() || !atItsWeight)) return nearest;
    if (!atItsWeight) return g.most();
    if (const QString other = unclaimedReading(g, false); !other.isEmpty()) return other;
  } else if (g.most().front().isDigit() && claimedAtItsWeight(g, g.most(), g.voters + 1)) {
    if (const QString other = unclaimedReading(g, true); !other.isEmpty()) return other;
  }
  return g.most();
}

bool CellVote::atSignShaped(const Group& g) const {
  const bool readAsAt = std::any_of(g.readings.begin(), g.readings.end(), [](const auto& r) { return r.first == QLatin1String("@"); });
  return atSignInk(g.most(), readAsAt, g.ink(), g.box, rowsOf(g));
}

bool CellVote::atSignPiece(const Member& piece) const {
  const CellInk& ink = piece.cell->aligned;
  // A neighbour's edge may reach into the outer columns.
  const QRect box = boxOf(ink).intersected(QRect(1, 0, ink.width - 2, ink.rows));
  return !box.isEmpty() && atSignInk(piece.cell->sign, false, ink, box, rowsOf(ink));
}

bool CellVote::closedRoundReadOpen(const Group& g) const {
  bool u = false, v = false;
  for (const auto& [sign, count] : g.readings) {
    u = u || sign.contains(QLatin1Char('u'));
    v = v || sign.contains(QLatin1Char('v'));
    if (sign.isEmpty() || std::any_of(sign.begin(), sign.end(), [](QChar c) { return !QStringLiteral("uvo").contains(c); })) return false;
  }
  return (u || v) && closedAtTop(g.ink(), g.box, v) && !serifedTop(g.ink(), g.box) && usable(g, QStringLiteral("o"));
}

QString CellVote::oneOfTwoRead(const Group& g) const {
  QString one;
  bool doubled = false;
  for (const auto& [sign, count] : g.readings) {
    if (sign.size() == 1) {
      if (!one.isEmpty()) return {};
      one = sign;
    } else {
      doubled = true;
    }
  }
  if (one.isEmpty() || !doubled || !usable(g, one)) return {};
  const bool allHoldIt = std::all_of(g.readings.begin(), g.readings.end(), [&](const auto& r) { return r.first.contains(one); });
  return allHoldIt ? one : QString();
}

bool CellVote::oneBesideTailedEls(const Group& g) const {
  // A one's flag reaches to the left only (a capital I's arms reach both ways).
  const auto arms = stemArms(g.ink(), g.box);
  if (!arms || !arms->topLeft || arms->topRight || !arms->footLeft || !arms->footRight || !usable(g, QStringLiteral("1"))) {
    return false;
  }
  return std::any_of(groups_.begin(), groups_.end(), [&](const Group& other) {
    if (&other == &g || !other.strong || other.font != g.font || other.most() != QLatin1String("l")) return false;
    const auto tail = stemArms(other.ink(), other.box);
    return tail && !tail->footLeft && tail->footRight;
  });
}

QString CellVote::ringWithoutZerosMark(const Group& g) const {
  const int middle = middleInk(g.ink(), g.box);
  if (middle >= kBoxInk) return {};
  // More zeros marked than these rings: a bold zero's thick ring fills its middle third, and the
  // listing's plain zeros beside a prompt's bold ones are zeros still. At 10 px the dot may be no
  // darker than a glyph's edge, yet it marks the zeros.
  size_t marked = 0;
  int faintestMark = 255;
  for (const Group& other : groups_) {
    if (const int mark = middleInk(other.ink(), other.box); surelyReadAs(other, g, QStringLiteral("0")) && mark >= kBoxInk) {
      marked += other.voters;
      faintestMark = std::min(faintestMark, mark);
    }
  }
  // A hole, or no more than half the zeros' mark: a narrow ring's antialiased sides reach into
  // its middle third.
  if (marked <= g.voters || (middle >= kHoleInk && middle * 2 > faintestMark)) return {};
  for (const char* o : {"O", "o"}) {
    if (fitsHeight(QLatin1String(o), g, rowsOf(g))) return QLatin1String(o);
  }
  return {};
}

QString CellVote::capitalOverSmall(const Group& g) const {
  static const QString sameShape = QStringLiteral("cosuvwxz");
  const FontRows& rows = rowsOf(g);
  // A row apart is enough beside the small letter's own cells (too little to tell a letter's case
  // by its height alone).
  if (g.voters == 0 || g.most().size() != 1 || !sameShape.contains(g.most()[0]) || rows.capitalTop < 0 ||
      g.box.top() != rows.capitalTop || rows.capitalTop >= rows.xHeightTop) {
    return {};
  }
  const bool smallLower = std::any_of(groups_.begin(), groups_.end(), [&](const Group& other) {
    return surelyReadAs(other, g, g.most()) && other.box.top() > g.box.top() && other.box.bottom() == g.box.bottom();
  });
  return smallLower ? g.most().toUpper() : QString();
}

QString CellVote::ofItsHeight(const Group& g) const {
  for (const auto& [sign, count] : g.readings) {
    if (count >= 2 && usable(g, sign)) return sign;
  }
  for (const Group& other : groups_) {
    if (&other != &g && other.strong && other.font == g.font && usable(g, other.most()) &&
        sameInnerInk(other.ink(), g.ink())) {
      return other.most();
    }
  }
  if (const QString nearest = nearestReading(g); !nearest.isEmpty()) return nearest;
  static const QString caseByHeight = QStringLiteral("cklopsuvwxzCKLOPSUVWXZ");
  if (!caseByHeight.contains(g.most()[0])) return {};
  const QString otherCase = g.most()[0].isUpper() ? g.most().toLower() : g.most().toUpper();
  return usable(g, otherCase) ? otherCase : QString();
}

QString CellVote::nearestReading(const Group& g) const {
  const Group* nearest = nullptr;
  double best = 0, bestOther = -1;  // the distance to the nearest, and to the nearest of another sign
  for (const Group& other : groups_) {
    if (&other == &g || !other.strong || other.font != g.font) continue;
    const double d = inkDistance(other.ink(), g.ink());
    if (!nearest || d < best) {
      if (nearest && nearest->most() != other.most()) bestOther = best;
      nearest = &other, best = d;
    } else if (other.most() != nearest->most() && (bestOther < 0 || d < bestOther)) {
      bestOther = d;
    }
  }
  if (!nearest || nearest->box != g.box || (bestOther >= 0 && best > kClearlyNearer * bestOther)) return {};
  for (const auto& [sign, count] : g.readings) {
    if (sign.size() == 1 && (sign == nearest->most() || sign[0].toLower() == nearest->most()[0].toLower()) &&
        usable(g, nearest->most())) {
      return nearest->most();
    }
  }
  return {};
}

QString CellVote::pieceSign(const Member& piece, const std::vector<QString>& signs) const {
  const CellInk& ink = piece.cell->aligned;
  // Ink of its own in its inner columns (not only a neighbour's edge).
  bool inner = false;
  for (int y = 0; y < ink.rows && !inner; ++y) {
    for (int x = 1; x + 1 < ink.width && !inner; ++x) inner = ink.ink[size_t(y * ink.width + x)] >= kBoxInk;
  }
  if (!inner) return {};
  constexpr size_t kMembersCompared = 3;  // cells of a group show the same pixels
  QString found;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const Group& g = groups_[i];
    if (!g.strong || signs[i].isEmpty() || g.font != std::pair(ink.width, ink.rows)) continue;
    const size_t n = std::min(g.members.size(), kMembersCompared);
    if (!std::any_of(g.members.begin(), g.members.begin() + long(n), [&](const Member& m) { return sameInnerInk(m.cell->aligned, ink); })) {
      continue;
    }
    if (!found.isEmpty() && found != signs[i]) return {};
    found = signs[i];
  }
  if (!found.isEmpty()) return found;
  // Cells of touching glyphs with the same pixels: what more than half of them were read as.
  std::map<QString, size_t> readings;
  size_t alike = 0;
  for (const Member& other : pieces_) {
    if (other.cell == piece.cell || !sameCellInk(other.cell->aligned, ink)) continue;
    ++alike;
    if (!other.cell->sign.isEmpty()) ++readings[other.cell->sign];
  }
  for (const auto& [sign, count] : readings) {
    if (count * 2 > alike) return sign;
  }
  return {};
}

void CellVote::poolFaintlyDifferentGroups() {
  // Alike but where both are fainter than ink.
  auto faintlyDifferent = [](const CellInk& a, const CellInk& b) {
    for (size_t k = 0; k < a.ink.size(); ++k) {
      if (std::abs(int(a.ink[k]) - int(b.ink[k])) > kMostDifference && std::max(a.ink[k], b.ink[k]) >= kBoxInk) return false;
    }
    return true;
  };
  for (size_t i = 0; i < groups_.size(); ++i) {
    for (size_t j = i + 1; j < groups_.size(); ++j) {
      Group& a = groups_[i];
      Group& b = groups_[j];
      if (a.members.empty() || b.members.empty() || a.font != b.font || a.box != b.box || !faintlyDifferent(a.ink(), b.ink())) {
        continue;
      }
      a.members.insert(a.members.end(), b.members.begin(), b.members.end());
      b.members.clear();
    }
  }
  groups_.erase(std::remove_if(groups_.begin(), groups_.end(), [](const Group& g) { return g.members.empty(); }), groups_.end());
}

bool CellVote::claimedAtItsWeight(const Group& g, const QString& sign, size_t atLeast) const {
  return std::any_of(groups_.begin(), groups_.end(), [&](const Group& other) {
    return surelyReadAs(other, g, sign) && other.voters >= atLeast && alikeInkWeight(other.ink(), g.ink()) &&
           !sameGlyphOtherwise(other.ink(), g.ink());
  });
}

QString CellVote::unclaimedReading(const Group& g, bool digitsOnly) const {
  // A digit read for a digit first: a correction never makes a digit a letter or a sign where
  // another digit was read.
  const bool digit = g.most().front().isDigit();
  for (const bool sameKind : {true, false}) {
    if (!sameKind && digitsOnly) break;
    for (const auto& [sign, count] : g.readings) {
      if (sign != g.most() && (!sameKind || !digit || sign.front().isDigit()) && usable(g, sign) && !claimedElsewhere(g, sign, 1)) {
        return sign;
      }
    }
  }
  return {};
}

QString CellVote::caseOfItsHeight(const Group& g) const {
  if (!CorrectionRules::on(CorrectionRule::CaseByHeight) || g.readings.size() != 2 || !rowsOf(g).known()) return {};
  const QString& a = g.readings[0].first;
  const QString& b = g.readings[1].first;
  if (a.size() != 1 || b.size() != 1 || a == b || a.toLower() != b.toLower() || !a.front().isLetter()) return {};
  const bool aFits = fitsHeight(a, g, rowsOf(g)), bFits = fitsHeight(b, g, rowsOf(g));
  if (aFits == bFits) return {};
  return aFits ? a : b;
}

bool CellVote::readBackOverShape(const Group& g, const Member& m, const QString& sign) const {
  if (!CorrectionRules::on(CorrectionRule::AlikeCellsOverShapes) || m.cell->readAs != sign || !g.strong || g.most() != sign) return false;
  const auto readSo = std::count_if(g.members.begin(), g.members.end(),
                                    [&](const Member& o) { return !o.cell->decided && o.cell->sign == sign; });
  return size_t(readSo) * 2 > g.voters && claimedElsewhere(g, m.cell->sign, 1);
}

bool CellVote::claimedElsewhere(const Group& g, const QString& sign, size_t atLeast) const {
  return std::any_of(groups_.begin(), groups_.end(), [&](const Group& other) {
    return surelyReadAs(other, g, sign) && other.voters >= atLeast;
  });
}

void CellVote::settle() {
  // The changes, each line's from its end so that the places of the others stay true.
  std::map<CellLine*, std::map<qsizetype, std::pair<qsizetype, QString>>> changes;
  auto change = [&](const Member& m, const QString& sign) {
    if (m.cell->sign.isEmpty() && !m.cell->piece) --m.line->unread;
    changes[m.line][m.cell->at] = {m.cell->length, sign};
    m.cell->sign = sign;
  };
  std::vector<QString> signs;
  for (const Group& g : groups_) signs.push_back(settled(g));
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (signs[i].isEmpty()) continue;
    // An "@" told by its height and depth holds over what a round letter's shape decided ("e"
    // without a bar read "c").
    const bool overShapes = signs[i] == QLatin1String("@") && atSignShaped(groups_[i]);
    for (const Member& m : groups_[i].members) {
      if (m.cell->sign != signs[i] && (!m.cell->decided || overShapes || readBackOverShape(groups_[i], m, signs[i]))) {
        change(m, signs[i]);
      }
    }
  }
  // A glyph nothing was read from whose pixels two or more cells show, all read as one sign, is
  // that sign: too few to outvote a reading, enough to fill a cell ("README.md" read "README md").
  for (size_t i = 0; i < groups_.size(); ++i) {
    const Group& g = groups_[i];
    if (!signs[i].isEmpty() || g.voters < 2 || g.readings.size() != 1 || g.most().size() != 1 || isCurlyQuote(g.most())) {
      continue;
    }
    for (const Member& m : g.members) {
      if (m.cell->sign.isEmpty() && !m.cell->piece) change(m, g.most());
    }
  }
  for (const Member& piece : pieces_) {
    if (atSignPiece(piece)) {
      if (piece.cell->sign != QLatin1String("@")) change(piece, QStringLiteral("@"));
    } else if (tildePiece(piece)) {
      // A tilde touching the glyph after it (a bold prompt's "~#" read "«#").
      if (piece.cell->sign != QLatin1String("~")) change(piece, QStringLiteral("~"));
    } else if (const QString sign = pieceSign(piece, signs); !sign.isEmpty() && sign != piece.cell->sign) {
      change(piece, sign);
    }
  }
  for (auto& [line, byPlace] : changes) {
    for (auto at = byPlace.rbegin(); at != byPlace.rend(); ++at) {
      line->text.replace(at->first, at->second.first, at->second.second);
    }
    line->changed = true;
  }
}

}  // namespace

void settleAlikeCells(std::vector<CellLine*>& lines) {
  CellVote(lines).settle();
}

}  // namespace vm::screentext
