// Pictures of any size and content through all of our own screen-text code: the lines found and
// prepared for the recognizer, and the readings checked and mended against their pixels. The
// recognizer is a stand-in that reads each run of inked columns as a glyph, with texts, boxes
// (a few pixels off, as a real recognizer's boxes mapped back are) and confidences made up from
// the input, so that every check sees words it did not expect.
//
// Input: a PNG file (the seeds taken from the test corpora), cut by the bytes after its end, if any
//   (steps left out, then the rows and columns cut off at the top, bottom, left and right: a
//   window's edge through a line), or
//   byte 0, 1: width and height (0-255 each: empty pictures, one row, one column);
//   byte 2: which preparation steps are left out (bits 0-4) and whether the pixels are raw RGB
//     (bit 7) or 4-bit indices into a palette (16 colours, 48 bytes after the header);
//   the rest: the pixels, row by row, repeated from the start when the input ends.
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "screentext/LoneLines.h"
#include "screentext/QuoteMarks.h"
#include "screentext/ScreenCells.h"
#include "screentext/ScreenTextCorrection.h"
#include "screentext/ScreenTextPreparation.h"
#include "screentext/ToolkitWords.h"

using vm::ScreenTextCorrection;
using vm::ScreenTextPreparation;

namespace {

// The made-up parts of a reading, the same for the same input.
class Dice {
 public:
  explicit Dice(uint64_t seed) : state_(seed | 1) {}
  uint32_t next(uint32_t below) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return below == 0 ? 0 : uint32_t(state_ % below);
  }

 private:
  uint64_t state_;
};

// Signs the checks care about, and plain letters.
const QString kSigns = QStringLiteral("$#%+@0O8B6G5S;:.,l1I|iJjrnm}{)(][\"'`\u201c\u201d-_~ocea\u2022");

QImage pictureOf(const uint8_t* data, size_t size, uint8_t& skipped) {
  skipped = 0;
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
    QImage image = QImage::fromData(data, int(size), "PNG");
    // Keep a replay quick: the corpora's largest crops are a few hundred pixels across.
    if (image.width() > 1200 || image.height() > 800) return {};
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = bytes.lastIndexOf("IEND");
    if (end < 0 || end + 8 >= bytes.size()) return image;
    const QByteArray after = bytes.mid(end + 8);  // past the chunk's type and checksum
    auto cut = [&](int k) { return after.size() > k ? int(uchar(after[k])) : 0; };
    skipped = uchar(cut(0)) & 0x1f;
    const int top = cut(1), bottom = cut(2), left = cut(3), right = cut(4);
    return image.copy(QRect(QPoint(left, top), QPoint(image.width() - 1 - right, image.height() - 1 - bottom)));
  }
  if (size < 3) return {};
  const int w = data[0], h = data[1];
  skipped = data[2] & 0x1f;
  const bool raw = data[2] & 0x80;
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return image;
  const uint8_t* rest = data + 3;
  const size_t restSize = size - 3;
  if (raw) {
    size_t at = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t c[3] = {0, 0, 0};
        for (uint8_t& v : c) v = restSize ? rest[at++ % restSize] : 0;
        image.setPixel(x, y, qRgb(c[0], c[1], c[2]));
      }
    }
    return image;
  }
  QRgb palette[16];
  for (int i = 0; i < 16; ++i) {
    auto byte = [&](int k) { return restSize > size_t(3 * i + k) ? rest[3 * i + k] : uint8_t(i * 17); };
    palette[i] = qRgb(byte(0), byte(1), byte(2));
  }
  const uint8_t* pixels = restSize > 48 ? rest + 48 : nullptr;
  const size_t pixelBytes = restSize > 48 ? restSize - 48 : 0;
  size_t nibble = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, ++nibble) {
      const uint8_t byte = pixelBytes ? pixels[(nibble / 2) % pixelBytes] : 0;
      image.setPixel(x, y, palette[(nibble % 2 ? byte >> 4 : byte) & 15]);
    }
  }
  return image;
}

// Runs of columns of `grey` with some dark pixel, as boxes over the whole height.
std::vector<QRect> inkedRuns(const QImage& grey) {
  std::vector<QRect> runs;
  int start = -1;
  for (int x = 0; x <= grey.width(); ++x) {
    bool ink = false;
    for (int y = 0; x < grey.width() && y < grey.height() && !ink; ++y) ink = grey.constScanLine(y)[x] < 128;
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) {
      runs.emplace_back(start, 0, x - start, grey.height());
      start = -1;
    }
  }
  return runs;
}

// A stand-in reading of a line's pixels: a symbol for each run of inked columns, words apart where
// two runs are three columns apart or more, boxes moved a little.
std::vector<ScreenTextCorrection::Word> wordsOf(const QImage& line, Dice& dice) {
  std::vector<ScreenTextCorrection::Word> words;
  int lastRight = -100;
  for (const QRect& run : inkedRuns(line)) {
    if (words.empty() || run.left() - lastRight > 3) words.emplace_back();
    ScreenTextCorrection::Word& word = words.back();
    ScreenTextCorrection::Symbol symbol;
    symbol.text = kSigns.mid(dice.next(uint32_t(kSigns.size())), 1);
    if (dice.next(8) == 0) symbol.text += kSigns[dice.next(uint32_t(kSigns.size()))];
    if (dice.next(4) == 0) symbol.alternatives.append(kSigns.mid(dice.next(uint32_t(kSigns.size())), 1));
    symbol.box = QRectF(run).adjusted(int(dice.next(7)) - 3, int(dice.next(7)) - 3, int(dice.next(7)) - 3, int(dice.next(7)) - 3);
    symbol.confidence = dice.next(101);
    word.text += symbol.text;
    word.box = word.box.isNull() ? symbol.box : word.box.united(symbol.box);
    word.confidence = word.symbols.empty() ? symbol.confidence : std::min(word.confidence, symbol.confidence);
    word.symbols.push_back(std::move(symbol));
    lastRight = run.right();
  }
  return words;
}

QString textOf(const std::vector<ScreenTextCorrection::Word>& words) {
  QStringList texts;
  for (const auto& word : words) texts.append(word.text);
  return texts.join(QLatin1Char(' '));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t skipped = 0;
  const QImage picture = pictureOf(data, size, skipped);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  Dice dice(seed);

  ScreenTextPreparation::Steps steps;
  steps.locateLines = !(skipped & 1);
  steps.normalizeContrast = !(skipped & 2);
  steps.scaleText = !(skipped & 4);
  steps.redrawTwoColourText = !(skipped & 8);
  steps.checkUnsureWords = !(skipped & 16);
  const ScreenTextPreparation preparation(steps);
  (void)ScreenTextPreparation::locateLines(picture);
  const std::vector<ScreenTextPreparation::Block> blocks = preparation.prepare(picture);

  const ScreenTextCorrection::Dictionary dictionary = [](const QString& word) { return word.size() % 3 == 0; };
  std::vector<vm::screentext::AloneReading> alone;
  std::vector<vm::screentext::CellLine> cellLines;
  for (const ScreenTextPreparation::Block& block : blocks) {
    if (block.image.isNull()) std::abort();
    if (block.line.isNull()) {
      alone.push_back({});
      continue;
    }
    const std::vector<ScreenTextCorrection::Word> words = wordsOf(block.line, dice);
    alone.push_back({words.empty() ? 0 : 1, textOf(words), double(dice.next(101))});
    if (words.empty()) continue;
    const ScreenTextCorrection correction(dictionary, block.line);
    if (auto cells = correction.spacedByCells(words)) {
      cellLines.push_back({cells->text, std::move(cells->cells), false, cells->unread});
    }
    std::vector<ScreenTextCorrection::Word> mended = correction.corrected(words);
    vm::screentext::straightenQuotes(mended, block.line);
    if (auto cells = correction.spacedByCells(mended)) {
      cellLines.push_back({cells->text, std::move(cells->cells), false, cells->unread});
    }
    bool spacesShown = false;
    vm::screentext::mendToolkitWords(mended, block.line, &spacesShown);
    (void)vm::screentext::showsGlyphsOf(block.line, textOf(mended));
    (void)vm::screentext::hasCurlyQuote(textOf(mended));
    // The first split of each word, prepared again as the recognizer would be given it.
    for (const auto& word : words) {
      const std::vector<QImage> splits = correction.splitsOf(word);
      if (!splits.empty()) (void)preparation.reprepared(block, splits[dice.next(uint32_t(splits.size()))]);
    }
  }
  std::vector<vm::screentext::CellLine*> settled;
  for (auto& line : cellLines) settled.push_back(&line);
  vm::screentext::settleAlikeCells(settled);
  for (const auto& line : cellLines) (void)vm::screentext::toldText(line);

  // Lines read again beside others: the stand-in reads the prepared row's inked runs.
  const vm::screentext::LineSymbolReader reader = [&dice](const ScreenTextPreparation::Block& block) {
    std::vector<vm::screentext::ReadSymbol> symbols;
    int lastRight = -100;
    for (const QRect& run : inkedRuns(block.image)) {
      symbols.push_back({kSigns.mid(dice.next(uint32_t(kSigns.size())), 1), QRectF(run).adjusted(-2, 0, 2, 0),
                         double(dice.next(101)), run.left() - lastRight > 6});
      lastRight = run.right();
    }
    return symbols;
  };
  (void)vm::screentext::readLostLinesBesideOthers(reader, preparation, blocks, alone, 40);
  return 0;
}
