#include "platform/tesseract/TesseractTextRecognitionEngine.h"

#include <QRegularExpression>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>

#include "platform/PlatformError.h"
#include "platform/WorkerPool.h"
#include "platform/tesseract/InlineOpenMp.h"
#include "platform/tesseract/ReadRows.h"
#include "platform/tesseract/TesseractEngines.h"
#include "screentext/AlikeGlyphs.h"
#include "screentext/QuoteMarks.h"
#include "screentext/RuleLines.h"
#include "screentext/CorrectionRules.h"
#include "screentext/LoneLines.h"
#include "screentext/ScreenTextCorrection.h"
#include "screentext/SureCharacters.h"
#include "screentext/ToolkitWords.h"

namespace vm {

using screentext::CorrectionRule;
using screentext::CorrectionRules;

namespace {

struct LanguageModel {
  const char* code;
  const char* model;
};
constexpr LanguageModel kModels[] = {
    {"en-US", "eng"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"},
    {"ja-JP", "jpn"}, {"ko-KR", "kor"},
};

// Tesseract parallelises its LSTM with OpenMP, whose worker threads spin while they wait: on a
// busy machine one small crop then takes seconds instead of milliseconds, and the lines of an
// image are already read side by side. Each recognition stays on its calling thread: the OpenMP
// regions run inline (InlineOpenMp), or where that is not in effect the runtime is held to one
// thread. OpenMP comes in with libtesseract; look the setting up there rather than link it ourselves.
void keepOpenMpOnThisThread() {
  static const bool regionsInline = inline_openmp::inEffect();
  thread_local bool done = false;  // the runtime's limit is the thread's own
  if (regionsInline || done) return;
  done = true;
  using SetLevels = void (*)(int);
  if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
}

// An engine for `models`, kept between recognitions (TesseractEngines), on a thread whose OpenMP
// regions stay on it.
TesseractEngines::Lease engineFor(const std::string& models) {
  keepOpenMpOnThisThread();
  return TesseractEngines::shared().lease(models);
}

// One line as Tesseract read it, in the original image's terms, with its words when they are to
// be checked.
struct LineReading {
  RecognizedLine line;
  std::vector<ScreenTextCorrection::Word> words;  // boxes in the pixels of the block's line
  bool sure = false;  // Tesseract is sure of every word, and the pixels alone show nothing amiss
  // A line of fixed-pitch cells: its text spaced by them, and the glyphs read in them, to be
  // compared with the cells of the image's other lines.
  std::optional<screentext::CellLine> cells;
  // A short line without cells of its own as Tesseract read it, to be checked again by the pitch
  // of the picture's other fixed-pitch lines once they are read.
  struct AsRead {
    RecognizedLine line;
    std::vector<ScreenTextCorrection::Word> words;
    bool sure = false;
  };
  std::optional<AsRead> shortAsRead;
  // A proportional line's glyphs read as letters and digits, to be compared with the image's others.
  std::optional<screentext::GlyphLine> glyphs;
};

// What Tesseract read in one prepared block.
struct BlockReading {
  std::vector<LineReading> lines;
  double meanWordConfidence = 0;   // 0-100
  double leastWordConfidence = 0;  // 0-100
};

// A reading none of whose words is less sure than this is kept without a second opinion.
constexpr double kSureWordConfidence = ScreenTextCorrection::kSureConfidence;

// A line read as nothing at first is taken read as one line at least this sure (0-100) when its
// pixels show the glyphs of what was read.
constexpr double kGlyphRowConfidence = 80;

// A line read less sure than this (0-100) is left out by the engine's users.
constexpr double kLostLineConfidence = 40;

// A two-colour line with a word less sure than this is read again with touching glyphs apart.
constexpr double kDoubtfulWordConfidence = 60;

// A doubtful word of one reading is taken from the other when that one is this much surer (0-100).
constexpr double kSurerWordGain = 15;

// A line read again with touching glyphs apart is kept when its least sure word has gained this
// much confidence (0-100).
constexpr double kSplitGain = 30;

// A symbol's other reading counts when the recognizer gives it at least this confidence (0-100);
// most alternatives it lists have none.
constexpr float kConsideredChoice = 1;

// The words of the text line at `line`, their boxes in the pixels of `block.line`; `sure` when
// Tesseract is sure of every one and the pixels alone show nothing amiss (such a line's words only
// show what its character cells were read as).
std::vector<ScreenTextCorrection::Word> wordsOf(const tesseract::ResultIterator& line,
                                                const ScreenTextPreparation::Block& block, bool& sure) {
  sure = false;
  {
    tesseract::ResultIterator it = line;
    double least = 100;
    bool curlyQuote = false;  // checked against the pixels however sure
    do {
      least = std::min(least, double(it.Confidence(tesseract::RIL_WORD)));
      std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_WORD));
      curlyQuote = curlyQuote || (text && screentext::hasCurlyQuote(QString::fromUtf8(text.get())));
    } while (!it.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
             it.Next(tesseract::RIL_WORD));
    sure = least >= ScreenTextCorrection::kSureConfidence && !curlyQuote;
  }
  const QPointF lineOrigin = block.source.topLeft();
  auto inLine = [&](const tesseract::ResultIterator& at, tesseract::PageIteratorLevel level) {
    int left = 0, top = 0, right = 0, bottom = 0;
    at.BoundingBox(level, &left, &top, &right, &bottom);
    return block.toSource(QRectF(left, top, right - left, bottom - top)).translated(-lineOrigin);
  };
  std::vector<ScreenTextCorrection::Word> words;
  tesseract::ResultIterator it = line;
  do {
    std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_WORD));
    ScreenTextCorrection::Word word;
    word.text = QString::fromUtf8(text ? text.get() : "");
    word.confidence = it.Confidence(tesseract::RIL_WORD);
    word.box = inLine(it, tesseract::RIL_WORD);
    tesseract::ResultIterator symbol = it;
    do {
      std::unique_ptr<char[]> symbolText(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
      ScreenTextCorrection::Symbol s;
      s.text = QString::fromUtf8(symbolText ? symbolText.get() : "");
      s.box = inLine(symbol, tesseract::RIL_SYMBOL);
      s.confidence = symbol.Confidence(tesseract::RIL_SYMBOL);
      tesseract::ChoiceIterator choice(symbol);
      do {
        const char* alternative = choice.GetUTF8Text();
        if (alternative && choice.Confidence() >= kConsideredChoice &&
            QString::fromUtf8(alternative) != s.text) {
          s.alternatives.append(QString::fromUtf8(alternative));
        }
      } while (choice.Next());
      word.symbols.push_back(std::move(s));
    } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
    words.push_back(std::move(word));
  } while (!it.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
           it.Next(tesseract::RIL_WORD));
  // A sure line is checked only for what its pixels alone show (ToolkitWords).
  if (sure) {
    std::vector<ScreenTextCorrection::Word> trial = words;
    sure = !screentext::mendToolkitWords(trial, block.line);
  }
  return words;
}

QStringList textsOf(const std::vector<ScreenTextCorrection::Word>& words) {
  QStringList texts;
  for (const auto& word : words) texts.append(word.text);
  return texts;
}

// How many words of a reading are words of Tesseract's dictionary, or numbers.
int knownWords(tesseract::TessBaseAPI& api, const BlockReading& reading) {
  int known = 0;
  for (const LineReading& line : reading.lines) {
    for (const QString& word : line.line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      QString letters;
      for (QChar c : word) {
        if (c.isLetter()) letters += c;
      }
      if (letters.isEmpty() ? word.contains(QRegularExpression(QStringLiteral("\\d")))
                            : api.IsValidWord(letters.toUtf8().constData()) != 0) {
        ++known;
      }
    }
  }
  return known;
}

// Checks of the words of a block's line, with Tesseract's dictionary.
ScreenTextCorrection correctionFor(tesseract::TessBaseAPI& api, const ScreenTextPreparation::Block& block) {
  return ScreenTextCorrection(
      [&api](const QString& word) { return api.IsValidWord(word.toUtf8().constData()) != 0; }, block.line);
}

// A confidence of Tesseract's (0-100) as a line's (0-1).
float lineConfidence(double percent) {
  return std::clamp(float(percent / 100), 0.0f, 1.0f);
}

// The least confidence of the symbols of `words`, 0-100.
double leastSymbolConfidence(const std::vector<ScreenTextCorrection::Word>& words) {
  double least = 100;
  for (const auto& word : words) {
    for (const auto& symbol : word.symbols) least = std::min(least, symbol.confidence);
  }
  return least;
}

QString withoutSpaces(QString text) {
  text.remove(QLatin1Char(' '));
  return text;
}

// The line with its unsure words checked against the line's pixels.
void checkLine(tesseract::TessBaseAPI& api, LineReading& reading, const ScreenTextPreparation::Block& block,
               std::optional<int> screenPitch = std::nullopt) {
  const auto& words = reading.words;
  if (block.line.isNull() || words.empty()) return;
  const ScreenTextCorrection correction = correctionFor(api, block);
  // A sure line keeps its text; its cells still say what the cells like them on other lines hold.
  if (reading.sure) {
    // Its text becomes the cells' where a sign is the shape's.
    if (auto cells = correction.spacedByCells(words, screenPitch)) {
      reading.cells = screentext::CellLine{std::move(cells->text), std::move(cells->cells), cells->signsByShape,
                                           cells->unread, block.source.x() + cells->phase, cells->pitch};
    }
    return;
  }
  std::vector<ScreenTextCorrection::Word> mended = correction.corrected(words);
  if (CorrectionRules::on(CorrectionRule::StraightQuotes)) screentext::straightenQuotes(mended, block.line);
  // Tesseract's word confidences also judged the word spaces, and signs in a fixed-pitch cell
  // have a shape no other sign has: where only those changed, the line is as sure as its least sure
  // character read.
  // A line with glyphs read as nothing keeps what was read unless other lines' cells tell them.
  if (auto cells = correction.spacedByCells(mended, screenPitch)) {
    const bool complete = cells->unread == 0;
    reading.cells = screentext::CellLine{cells->text, std::move(cells->cells), false, cells->unread,
                                         block.source.x() + cells->phase, cells->pitch};
    if (complete) {
      reading.line.text = screentext::toldText(*reading.cells);
      reading.line.confidence = std::max(reading.line.confidence, lineConfidence(cells->confidence));
      return;
    }
  }
  bool spacesShown = false;
  screentext::mendToolkitWords(mended, block.line, &spacesShown);
  const QStringList texts = textsOf(mended);
  // Rebuilt only when a word changed: the line as read keeps Tesseract's own spacing. Where the
  // pixels show each word space as read, the words' doubt was the spacing's.
  if (texts == textsOf(words)) {
    if (spacesShown) {
      reading.line.confidence = std::max(reading.line.confidence, lineConfidence(leastSymbolConfidence(mended)));
    }
    return;
  }
  const QString text = texts.join(QLatin1Char(' '));
  if (withoutSpaces(text) == withoutSpaces(reading.line.text)) {
    reading.line.confidence = std::max(reading.line.confidence, lineConfidence(leastSymbolConfidence(mended)));
  }
  reading.line.text = text;
}

// Reads `pixels`, the block's image or its alternative, of an `original` image.
BlockReading readBlock(tesseract::TessBaseAPI& api, const ScreenTextPreparation::Block& block,
                       const QImage& pixels, QSize original, bool asOneLine = false) {
  const double w = original.width();
  const double h = original.height();
  const int bytesPerPixel = pixels.format() == QImage::Format_Grayscale8 ? 1 : 3;
  // A located line is read as one block: two lines set so close that they touch stay readable.
  api.SetPageSegMode(asOneLine         ? tesseract::PSM_SINGLE_LINE
                     : block.singleLine ? tesseract::PSM_SINGLE_BLOCK
                                        : tesseract::PSM_AUTO);
  api.SetImage(pixels.constBits(), pixels.width(), pixels.height(), bytesPerPixel,
               int(pixels.bytesPerLine()));
  // Each symbol with the other readings Tesseract weighed, to check unsure words of lines drawn in
  // two colours against them (it costs about a tenth of the time, so not for other lines).
  api.SetVariable("lstm_choice_mode", block.alternative.isNull() || block.line.isNull() ? "0" : "2");
  // Screen pixels are roughly 96 per inch; without a value Tesseract guesses and complains.
  api.SetSourceResolution(int(std::lround(96 * block.scale)));
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    throw PlatformError(QStringLiteral("Tesseract could not recognize the image"));
  }
  BlockReading reading;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it && !it->Empty(tesseract::RIL_WORD)) {
    // Each word counts the same, however long: one doubtful short word lowers the mean.
    double sum = 0, least = 100;
    int words = 0;
    do {
      const double confidence = it->Confidence(tesseract::RIL_WORD);
      sum += confidence;
      least = std::min(least, confidence);
      ++words;
    } while (it->Next(tesseract::RIL_WORD));
    reading.meanWordConfidence = sum / words;
    reading.leastWordConfidence = least;
    it->Begin();
  }
  // Words are kept where they are checked against the line's pixels.
  const bool keepWords = block.singleLine && !block.line.isNull();
  const auto level = tesseract::RIL_TEXTLINE;
  if (it && !it->Empty(level)) {
    do {
      std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
      if (!utf8) continue;
      QString text = QString::fromUtf8(utf8.get());
      while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
      if (text.trimmed().isEmpty()) continue;  // no reading for this line
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(level, &left, &top, &right, &bottom);
      const QRectF box = block.toSource(QRectF(left, top, right - left, bottom - top)) &
                         QRectF(0, 0, w, h);
      LineReading line;
      line.line.text = text;
      line.line.boundingBox = lineBoxOf(box, original);
      line.line.confidence = lineConfidence(it->Confidence(level));
      if (keepWords) line.words = wordsOf(*it, block, line.sure);
      reading.lines.push_back(std::move(line));
    } while (it->Next(level));
  }
  it.reset();
  api.Clear();
  return reading;
}

// In `reading`, the surer of two readings of a line, each word Tesseract doubts that the other
// reading read far surer in the same place (the line split into as many words) takes that
// reading: each way of enlarging misreads some glyphs the other reads.
void takeDoubtfulWords(BlockReading& reading, const BlockReading& other) {
  if (reading.lines.size() != other.lines.size()) return;
  for (size_t i = 0; i < reading.lines.size(); ++i) {
    auto& words = reading.lines[i].words;
    const auto& theirs = other.lines[i].words;
    if (words.size() != theirs.size()) continue;
    bool changed = false;
    for (size_t j = 0; j < words.size(); ++j) {
      const bool samePlace = words[j].box.left() < theirs[j].box.right() && theirs[j].box.left() < words[j].box.right();
      if (samePlace && words[j].confidence < kDoubtfulWordConfidence &&
          theirs[j].confidence >= words[j].confidence + kSurerWordGain) {
        changed = changed || words[j].text != theirs[j].text;
        words[j] = theirs[j];
      }
    }
    if (changed) reading.lines[i].line.text = textsOf(words).join(QLatin1Char(' '));
  }
  // Lines without words kept were read surely.
  double least = 100;
  for (const LineReading& line : reading.lines) {
    if (line.sure) continue;
    for (const auto& word : line.words) least = std::min(least, word.confidence);
  }
  reading.leastWordConfidence = least;
}

// Reads a block as prepared, and redrawn too when it is a line in two colours not surely read as
// it was; the surer reading is kept.
BlockReading readLine(tesseract::TessBaseAPI& api, const ScreenTextPreparation::Block& block, QSize original) {
  BlockReading reading = readBlock(api, block, block.image, original);
  // A located line of ink read as nothing (a lone line number in a gutter, "8"): read as one line
  // of text, kept when the recognizer is sure of it. A lone glyph is enlarged as much as a line
  // without descenders, more than the letters beside it, and the recognizer may find it at one
  // size and not another: it is also tried at the smaller sizes.
  if (block.singleLine && reading.lines.empty() && CorrectionRules::on(CorrectionRule::LoneGlyphLines)) {
    for (double smaller : {1.0, 0.8, 0.7}) {
      ScreenTextPreparation::Block resized = block;
      if (smaller != 1.0) {
        resized.image = block.image.scaled(block.image.size() * smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        resized.scale = block.scale * smaller;
      }
      BlockReading asLine = readBlock(api, resized, resized.image, original, true);
      if (asLine.lines.empty()) continue;
      // Less sure, it still is the text when the pixels show as many glyphs as it has letters.
      if (asLine.leastWordConfidence >= kSureWordConfidence ||
          (asLine.leastWordConfidence >= kGlyphRowConfidence && asLine.lines.size() == 1 &&
           screentext::showsGlyphsOf(block.line, asLine.lines.front().line.text))) {
        return asLine;
      }
    }
  }
  if (!block.alternative.isNull() && reading.leastWordConfidence < kSureWordConfidence) {
    BlockReading other = readBlock(api, block, block.alternative, original);
    if (other.meanWordConfidence > reading.meanWordConfidence) std::swap(reading, other);
    if (CorrectionRules::on(CorrectionRule::OtherReadingWords)) takeDoubtfulWords(reading, other);
  }
  return reading;
}

// A two-colour line with a word Tesseract doubts: glyphs that touch may have read as one. Of the
// ways to cut them apart, the reading whose words the dictionary knows best, then the surest;
// nothing unless the doubtful word became far surer. `split` gets the block it was read from.
std::optional<BlockReading> readWithGlyphsApart(tesseract::TessBaseAPI& api,
                                                const ScreenTextPreparation& preparation,
                                                const ScreenTextPreparation::Block& block,
                                                const BlockReading& reading, QSize original,
                                                ScreenTextPreparation::Block& split) {
  const ScreenTextCorrection correction = correctionFor(api, block);
  int bestKnown = -1;
  BlockReading best;
  for (const LineReading& line : reading.lines) {
    for (const auto& word : line.words) {
      if (word.confidence >= kDoubtfulWordConfidence) continue;
      for (const QImage& pixels : correction.splitsOf(word)) {
        ScreenTextPreparation::Block candidate = preparation.reprepared(block, pixels);
        BlockReading again = readLine(api, candidate, original);
        if (again.leastWordConfidence < reading.leastWordConfidence + kSplitGain ||
            again.meanWordConfidence <= reading.meanWordConfidence) {
          continue;
        }
        const int known = knownWords(api, again);
        if (known > bestKnown || (known == bestKnown && again.meanWordConfidence > best.meanWordConfidence)) {
          bestKnown = known;
          best = std::move(again);
          split = std::move(candidate);
        }
      }
    }
  }
  if (bestKnown < 0) return std::nullopt;
  return best;
}

// The lines of one prepared block, read and checked against its pixels.
std::vector<LineReading> readBlockLines(tesseract::TessBaseAPI& api, const ScreenTextPreparation& preparation,
                                           const ScreenTextPreparation::Block& block, QSize original) {
  BlockReading reading = readLine(api, block, original);
  const ScreenTextPreparation::Block* readFrom = &block;
  ScreenTextPreparation::Block split;
  if (!block.alternative.isNull() && !block.line.isNull() &&
      reading.leastWordConfidence < kDoubtfulWordConfidence && CorrectionRules::on(CorrectionRule::GlyphsApart)) {
    if (auto apart = readWithGlyphsApart(api, preparation, block, reading, original, split)) {
      reading = std::move(*apart);
      readFrom = &split;
    }
  }
  // A located line of one marked zero is "0" whatever was read (a shell's "echo $?").
  if (block.singleLine && !block.line.isNull() && CorrectionRules::on(CorrectionRule::LoneZeros) &&
      reading.lines.size() <= 1 && (reading.lines.empty() || reading.lines.front().line.text != QLatin1String("0")) &&
      correctionFor(api, block).aloneAMarkedZero()) {
    LineReading zero;
    zero.line.text = QStringLiteral("0");
    zero.line.confidence = lineConfidence(kSureWordConfidence);
    zero.line.boundingBox = lineBoxOf(QRectF(block.source), original);
    zero.sure = true;
    reading.lines = {std::move(zero)};
  }
  // A located line of one caret lower than wide is "^" whatever was read (a compiler's mark under
  // an error's place, read "A").
  if (block.singleLine && !block.line.isNull() && CorrectionRules::on(CorrectionRule::CellCarets) &&
      reading.lines.size() == 1 && reading.lines.front().line.text.size() == 1 &&
      reading.lines.front().line.text != QLatin1String("^") && correctionFor(api, block).aloneACaret(reading.lines.front().line.text)) {
    LineReading& caret = reading.lines.front();
    caret.line.text = QStringLiteral("^");
    caret.line.confidence = lineConfidence(kSureWordConfidence);
    caret.words.clear();
    caret.sure = true;
  }
  for (LineReading& line : reading.lines) {
    // Too few glyphs for a pitch of their own: a dozen signs at most.
    std::optional<LineReading::AsRead> asRead;
    if (reading.lines.size() == 1 && readFrom == &block && withoutSpaces(line.line.text).size() <= 12) {
      asRead = LineReading::AsRead{line.line, line.words, line.sure};
    }
    checkLine(api, line, *readFrom);
    if (const auto sure = screentext::sureCharactersConfidence(line.words)) {
      line.line.confidence = std::max(line.line.confidence, lineConfidence(*sure));
    }
    if (!line.cells) line.shortAsRead = std::move(asRead);
    if (!line.cells && reading.lines.size() == 1 && CorrectionRules::on(CorrectionRule::AlikeGlyphs)) {
      line.glyphs = screentext::glyphLineOf(readFrom->line, line.words);
    }
    line.words.clear();
    // Lines read from one located line (two set so close that they touch) share its pixels: the
    // cells found there are not one line's.
    if (reading.lines.size() > 1) line.cells.reset();
  }
  return std::move(reading.lines);
}

// `block` read by `api` as one line of text: its glyphs from the left, boxes in the block's pixels.
std::vector<screentext::ReadSymbol> symbolsOfLine(tesseract::TessBaseAPI& api, const ScreenTextPreparation::Block& block) {
  const QImage& pixels = block.image;
  std::vector<screentext::ReadSymbol> symbols;
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetImage(pixels.constBits(), pixels.width(), pixels.height(), 1, int(pixels.bytesPerLine()));
  api.SetVariable("lstm_choice_mode", "0");
  api.SetSourceResolution(int(std::lround(96 * block.scale)));
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    return symbols;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!text || !it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) continue;
      symbols.push_back({QString::fromUtf8(text.get()), QRectF(left, top, right - left, bottom - top),
                         double(it->Confidence(tesseract::RIL_SYMBOL)), it->IsAtBeginningOf(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_SYMBOL));
  }
  it.reset();
  api.Clear();
  return symbols;
}

// Each block read as nothing or too unsurely to be kept takes what it reads beside others of its
// column or row (screentext::readLostLinesBesideOthers), when that holds.
void readLostLinesAgain(tesseract::TessBaseAPI& api, const ScreenTextPreparation& preparation,
                        const std::vector<ScreenTextPreparation::Block>& blocks,
                        std::vector<std::vector<LineReading>>& readings, QSize original) {
  std::vector<screentext::AloneReading> alone;
  for (const auto& lines : readings) {
    alone.push_back({int(lines.size()), lines.empty() ? QString() : lines.front().line.text,
                     lines.empty() ? 0.0 : double(lines.front().line.confidence) * 100});
  }
  const auto found = screentext::readLostLinesBesideOthers(
      [&api](const ScreenTextPreparation::Block& block) { return symbolsOfLine(api, block); }, preparation, blocks, alone,
      kLostLineConfidence);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!found[i]) continue;
    LineReading line;
    line.line.text = found[i]->text;
    line.line.confidence = lineConfidence(found[i]->leastConfidence);
    line.line.boundingBox = lineBoxOf(QRectF(blocks[i].source), original);
    readings[i] = {std::move(line)};
  }
}

// Each short line without cells of its own checked again as it was read, by the pitch of the
// picture's other fixed-pitch lines: where its glyphs fit that pitch, its cells are found, and
// the shapes of its signs and the cells like them on other lines tell what they are ("41:}" read
// "41:3", "1000" read "1668"). A located line drawn as a table's rule is read from those cells.
void checkLinesByScreenPitch(tesseract::TessBaseAPI& api, const std::vector<ScreenTextPreparation::Block>& blocks,
                             std::vector<std::vector<LineReading>>& readings, QSize original) {
  std::vector<const screentext::CellLine*> cellLines;
  for (const auto& lines : readings) {
    for (const LineReading& line : lines) {
      if (line.cells) cellLines.push_back(&*line.cells);
    }
  }
  const std::optional<int> pitch = screentext::screenPitchOf(cellLines);
  for (size_t i = 0; i < readings.size(); ++i) {
    if (const auto rule = pitch && blocks[i].singleLine && CorrectionRules::on(CorrectionRule::RuleLines)
                              ? screentext::ruleLineText(blocks[i].line, *pitch)
                              : std::nullopt) {
      LineReading read;
      read.line = {*rule, lineBoxOf(QRectF(blocks[i].source), original), lineConfidence(kSureWordConfidence)};
      readings[i] = {std::move(read)};
      continue;
    }
    for (LineReading& line : readings[i]) {
      if (!line.shortAsRead) continue;
      LineReading again{line.shortAsRead->line, std::move(line.shortAsRead->words), line.shortAsRead->sure, {}, {}, {}};
      line.shortAsRead.reset();
      if (!pitch || !CorrectionRules::on(CorrectionRule::ShortLineCells)) continue;
      checkLine(api, again, blocks[i], pitch);
      again.words.clear();
      if (again.cells) line = std::move(again);
    }
  }
}

}  // namespace

std::optional<QString> TesseractTextRecognitionEngine::modelName(const QString& languageCode) {
  for (const auto& m : kModels) {
    if (languageCode == QLatin1String(m.code)) return QString::fromLatin1(m.model);
  }
  return std::nullopt;
}

QStringList TesseractTextRecognitionEngine::supportedLanguages() {
  // Any initialised engine can list the trained data installed beside its own.
  TesseractEngines::Lease engine = engineFor("eng");
  std::vector<std::string> installed;
  engine.api().GetAvailableLanguagesAsVector(&installed);
  QStringList codes;
  for (const auto& m : kModels) {
    if (std::find(installed.begin(), installed.end(), m.model) != installed.end()) {
      codes.append(QString::fromLatin1(m.code));
    }
  }
  return codes;
}

std::vector<RecognizedLine> TesseractTextRecognitionEngine::recognize(const QImage& image,
                                                                      const QStringList& languages) {
  std::string models;
  for (const QString& code : languages) {
    auto model = modelName(code);
    if (!model) continue;
    if (!models.empty()) models += '+';
    models += model->toStdString();
  }
  if (models.empty()) throw PlatformError(QStringLiteral("No supported recognition language"));
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  // Language data that cannot be loaded is an error whatever the image holds; the engine is the
  // first that reads this image's blocks.
  std::optional<TesseractEngines::Lease> first(engineFor(models));

  // Each block is read on its own, so the blocks of one image are read side by side, each thread
  // with its own engine (an engine serves one thread at a time), and put back in reading order.
  const std::vector<ScreenTextPreparation::Block> blocks = preparation_.prepare(image);
  std::vector<std::vector<LineReading>> readings(blocks.size());
  // The largest blocks first: a long line read last would keep every other thread waiting.
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return qint64(blocks[a].image.width()) * blocks[a].image.height() >
           qint64(blocks[b].image.width()) * blocks[b].image.height();
  });
  WorkerPool& workers = workers_ ? *workers_ : WorkerPool::shared();
  first.reset();
  workers.run(int(blocks.size()), [&](int piece) {
    const size_t i = order[size_t(piece)];
    TesseractEngines::Lease engine = engineFor(models);
    readings[i] = readBlockLines(engine.api(), preparation_, blocks[i], image.size());
  });
  if (CorrectionRules::on(CorrectionRule::LostLines)) {
    TesseractEngines::Lease engine = engineFor(models);
    readLostLinesAgain(engine.api(), preparation_, blocks, readings, image.size());
  }
  if (CorrectionRules::on(CorrectionRule::ShortLineCells) || CorrectionRules::on(CorrectionRule::RuleLines)) {
    TesseractEngines::Lease engine = engineFor(models);
    checkLinesByScreenPitch(engine.api(), blocks, readings, image.size());
  }
  // The same sign in cells of the same font has the same pixels on every line.
  std::vector<screentext::CellLine*> cellLines;
  for (auto& block : readings) {
    for (LineReading& line : block) {
      if (line.cells) cellLines.push_back(&*line.cells);
    }
  }
  if (CorrectionRules::on(CorrectionRule::AlikeCells)) screentext::settleAlikeCells(cellLines);
  // So has a letter of a proportional font, wherever the toolkit set it on a whole pixel.
  std::vector<screentext::GlyphLine*> glyphLines;
  for (auto& block : readings) {
    for (LineReading& line : block) {
      if (line.glyphs && !line.cells) glyphLines.push_back(&*line.glyphs);
    }
  }
  screentext::settleAlikeGlyphs(glyphLines);
  std::vector<std::vector<RecognizedLine>> read(blocks.size());
  std::vector<const screentext::CellLine*> cellsOfBlock(blocks.size(), nullptr);
  for (size_t i = 0; i < readings.size(); ++i) {
    for (LineReading& line : readings[i]) {
      if (line.cells && line.cells->changed && line.cells->unread == 0) line.line.text = screentext::toldText(*line.cells);
      if (line.glyphs && !line.cells) line.line.text = screentext::withSettledWords(line.line.text, *line.glyphs);
      read[i].push_back(std::move(line.line));
    }
    if (readings[i].size() == 1 && readings[i][0].cells) cellsOfBlock[i] = &*readings[i][0].cells;
  }
  return rowsOfReadings(std::move(read), cellsOfBlock, blocks, image.size());
}

}  // namespace vm
