/*
 * Input bytes collect in a sliding buffer, are turned greedily into 32-bit tokens while symbol
 * frequencies are counted, and the tokens are then written as one dynamic Huffman block. A token
 * below 256 is a literal byte; a larger one is a match, held as length << 16 | distance. Callers
 * fill the memory from input(), then call skipInput() or compressInput(). Bits that do not fill a
 * byte stay in the encoder between blocks, so the output ends on a byte boundary for certain only
 * after endPiece() or the last block.
 */
#include "core/DeflateEncoder.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vm {
namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kMinMatch = 4;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kEndOfBlock = 256;
constexpr int kLiteralSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kMaxCodeLength = 15;
constexpr int kMaxCodeLengthCodeLength = 7;
// A spot never seen: every distance to it is out of reach.
constexpr int64_t kNowhere = -(int64_t(1) << 40);

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths of the code-length alphabet are sent.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The base tables turned round: the symbol index for each length and distance. Distances up to 256
// have a slot each, longer ones share a slot per 128, which works because each code from base 257
// on covers a multiple of 128 distances. Distance 300 gives d = 299 and slot 256 + 2 = 258, which
// holds code 16 (257 to 384).
struct SymbolTables {
  uint8_t lengthSymbol[kMaxMatch + 1] = {};  // minus 257
  uint8_t distanceSymbol[512] = {};          // by distance - 1, see distanceSymbol()

  SymbolTables() {
    for (int code = 0; code < 28; ++code) {
      for (int length = kLengthBase[code]; length < kLengthBase[code] + (1 << kLengthExtra[code]); ++length)
        lengthSymbol[length] = uint8_t(code);
    }
    // Code 27 also reaches 258 (227 + 31), but deflate gives that length a symbol of its own
    // without extra bits, so this must come after the loop.
    lengthSymbol[258] = 28;
    for (int code = 0; code < kDistanceSymbols; ++code) {
      for (int distance = kDistanceBase[code]; distance < kDistanceBase[code] + (1 << kDistanceExtra[code]);
           ++distance) {
        const int d = distance - 1;
        distanceSymbol[d < 256 ? d : 256 + (d >> 7)] = uint8_t(code);
      }
    }
  }
};

const SymbolTables& tables() {
  static const SymbolTables instance;
  return instance;
}

int distanceSymbol(const SymbolTables& t, uint32_t distance) {
  const uint32_t d = distance - 1;
  return t.distanceSymbol[d < 256 ? d : 256 + (d >> 7)];
}

// How many bytes from `a` and `b` agree, at most `limit`.
size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: flat colour makes long matches.
  while (n + 16 <= limit) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
    const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    // The inverted mask has its lowest set bit at the first differing byte: a mask of 0x0007 means
    // three equal bytes and gives 3.
    if (equal != 0xffff) return n + size_t(__builtin_ctz(~equal));
    n += 16;
  }
#endif
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    // On a little-endian machine the lowest set bit of the XOR lies in the first differing byte;
    // bit 19, for example, means two equal bytes.
    if (x != y) return n + size_t(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Huffman code lengths of at most `maxLength` bits for `count` symbols of the given frequencies.
// At least two symbols get a code, so that every code is complete (some decoders refuse others).
void codeLengths(const uint32_t* frequency, int count, int maxLength, uint8_t* lengths) {
  struct Symbol {
    uint32_t weight;
    uint16_t index;
  };
  Symbol symbols[kLiteralSymbols];
  int used = 0;
  for (int i = 0; i < count; ++i) {
    lengths[i] = 0;
    if (frequency[i] != 0) symbols[used++] = {frequency[i], uint16_t(i)};
  }
  // Unused symbols of weight 1 fill the list up to two, which needs a `count` of at least 2. A
  // block without matches thus still gets distance codes 0 and 1, each one bit long.
  for (int i = 0; used < 2; ++i) {
    if (frequency[i] == 0) symbols[used++] = {1, uint16_t(i)};
  }
  std::sort(symbols, symbols + used, [](const Symbol& a, const Symbol& b) { return a.weight < b.weight; });

  // Code lengths in place, least frequent first (Moffat and Katajainen).
  uint32_t a[kLiteralSymbols];
  for (int i = 0; i < used; ++i) a[i] = symbols[i].weight;
  const int n = used;
  // First pass: `a` holds both the weights still to be read and the inner nodes built so far. Each
  // step joins the two lightest of them, and a joined node's weight is overwritten with the index
  // of its parent.
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  // Second pass: the root at n - 2 has depth 0, and every other node is one deeper than its
  // parent, whose higher index means it is already done.
  a[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  // Third pass, from node depths to leaf depths: places at a depth that no inner node takes are
  // leaves, filled in from the most frequent end. Each inner node opens two places at the next
  // depth.
  int available = 1, usedAtDepth = 0, depth = 0;
  root = n - 2;
  int next = n - 1;
  while (available > 0) {
    while (root >= 0 && int(a[root]) == depth) {
      ++usedAtDepth;
      --root;
    }
    while (available > usedAtDepth) {
      a[next--] = uint32_t(depth);
      --available;
    }
    available = 2 * usedAtDepth;
    ++depth;
    usedAtDepth = 0;
  }

  // Lengths beyond the limit are folded back while the code stays complete.
  int perLength[64] = {};
  for (int i = 0; i < n; ++i) ++perLength[std::min<int>(int(a[i]), 63)];
  for (int length = maxLength + 1; length < 64; ++length) {
    perLength[maxLength] += perLength[length];
    perLength[length] = 0;
  }
  // Code space in units of one longest code; a complete code fills exactly 1 << maxLength. Each
  // round below drops a longest code and splits a shorter one in two, which keeps the number of
  // symbols and lowers the total by 1. With a limit of 2, lengths 1, 2, 3, 3 are first cut to 1,
  // 2, 2, 2 with total 5; one round gives 2, 2, 2, 2 with total 4.
  uint32_t total = 0;
  for (int length = maxLength; length > 0; --length) total += uint32_t(perLength[length]) << (maxLength - length);
  while (total != (1u << maxLength)) {
    --perLength[maxLength];
    for (int length = maxLength - 1; length > 0; --length) {
      if (perLength[length] != 0) {
        --perLength[length];
        perLength[length + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The most frequent symbols (the end of the sorted list) get the shortest codes.
  for (int length = 1, i = n; length <= maxLength; ++length) {
    for (int k = perLength[length]; k > 0; --k) lengths[symbols[--i].index] = uint8_t(length);
  }
}

// Canonical codes for the lengths, bit-reversed: deflate sends codes from their top bit first
// into a stream that is filled from the low bit.
void canonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int perLength[kMaxCodeLength + 1] = {};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
  // Unused symbols have length 0 and must not shift the first code. Lengths 1, 2, 2 give the codes
  // 0, 10 and 11, stored reversed as 0, 01 and 11.
  perLength[0] = 0;
  uint32_t next[kMaxCodeLength + 1] = {};
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code = (code + uint32_t(perLength[length - 1])) << 1;
    next[length] = code;
  }
  for (int i = 0; i < count; ++i) {
    const int length = lengths[i];
    if (length == 0) continue;
    uint32_t value = next[length]++, reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
    codes[i] = uint16_t(reversed);
  }
}

// Writes bits from the low end into bytes reserved ahead.
struct BitWriter {
  uint8_t* out;
  uint64_t bits;
  int count;

  // `value` must have no bits above `length`. Fewer than 32 bits are held on entry and the longest
  // call passes 28 (a 15-bit distance code and 13 extra bits), so the 64-bit store cannot
  // overflow. Nothing here checks the end of the output: the caller must have reserved enough.
  void put(uint32_t value, int length) {
    bits |= uint64_t(value) << count;
    count += length;
    if (count >= 32) {
      for (int i = 0; i < 4; ++i) *out++ = uint8_t(bits >> (8 * i));
      bits >>= 32;
      count -= 32;
    }
  }
  // Writes the whole bytes held; with `pad`, the last partial byte too, filled with zeros.
  void flush(bool pad) {
    while (count >= 8 || (pad && count > 0)) {
      *out++ = uint8_t(bits);
      bits >>= 8;
      count = std::max(0, count - 8);
    }
  }
};

}  // namespace

DeflateEncoder::DeflateEncoder(int pixelBytes, size_t rowBytes)
    : pixelBytes_(pixelBytes), rowBytes_(rowBytes), recent_(size_t(1) << kHashBits, kNowhere) {
  tables();
}

// Positions in `recent_` count from the first byte ever given, so raising `base_` by the dropped
// amount keeps them right although the bytes move. `pending_` and `used_` are offsets into the
// buffer and must shrink with it.
void DeflateEncoder::trimHistory() {
  if (pending_ <= kWindow) return;
  const size_t drop = pending_ - kWindow;
  std::memmove(buffer_.data(), buffer_.data() + drop, used_ - drop);
  used_ -= drop;
  base_ += int64_t(drop);
  pending_ -= drop;
}

uint8_t* DeflateEncoder::input(size_t length) {
  trimHistory();
  const size_t at = used_;
  used_ += length;
  if (buffer_.size() < used_) buffer_.resize(used_);
  return buffer_.data() + at;
}

// The skipped bytes are not entered in `recent_`, so later matches can start in them only at the
// previous-pixel or row distance.
void DeflateEncoder::skipInput() { pending_ = used_; }

void DeflateEncoder::compressInput(bool last) {
  const SymbolTables& t = tables();
  const uint8_t* data = buffer_.data();
  const size_t end = used_;
  std::fill(std::begin(literalFrequency_), std::end(literalFrequency_), 0u);
  std::fill(std::begin(distanceFrequency_), std::end(distanceFrequency_), 0u);
  // Each token covers at least one byte, so a slot for every new byte is enough. Without new bytes
  // the block holds just its end code.
  if (tokenCapacity_ < end - pending_) {
    tokenCapacity_ = end - pending_;
    tokens_.reset(new uint32_t[tokenCapacity_]);
  }
  uint32_t* token = tokens_.get();

  // Greedy matching: the longest of the three candidates, taken whole; looked for at each pixel.
  size_t p = pending_;
  while (p + kMinMatch <= end) {
    const size_t limit = std::min(kMaxMatch, end - p);
    uint32_t here;
    std::memcpy(&here, data + p, 4);
    size_t best = 0, bestDistance = 0;
    // Refuses distances that reach before the buffer or past the window; comparing the four bytes
    // also rejects hash collisions. A match may run on into itself: at distance 4, a flat run of
    // 258 bytes is one match, since a decoder copies byte by byte.
    auto consider = [&](size_t distance) {
      if (distance == 0 || distance > p || distance > kWindow) return;
      uint32_t there;
      std::memcpy(&there, data + p - distance, 4);
      if (there != here) return;
      const size_t length = 4 + matchLength(data + p + 4, data + p - distance + 4, limit - 4);
      if (length > best) {
        best = length;
        bestDistance = distance;
      }
    };
    consider(size_t(pixelBytes_));
    if (best < limit) consider(rowBytes_);
    const uint32_t hash = (here * 2654435761u) >> (32 - kHashBits);
    const int64_t position = base_ + int64_t(p);
    if (best < limit) {
      const int64_t distance = position - recent_[hash];
      if (distance > 0 && distance <= int64_t(kWindow)) consider(size_t(distance));
    }
    // Stored after the lookup, which would otherwise find the current position. Positions inside a
    // match are not stored.
    recent_[hash] = position;
    if (best >= kMinMatch) {
      *token++ = uint32_t(best) << 16 | uint32_t(bestDistance);
      ++literalFrequency_[257 + t.lengthSymbol[best]];
      ++distanceFrequency_[distanceSymbol(t, uint32_t(bestDistance))];
      p += best;
    } else {
      // Repeats in pictures start on a pixel: no match here, none until the next pixel either.
      for (const size_t next = std::min(p + size_t(pixelBytes_), end); p < next; ++p) {
        *token++ = data[p];
        ++literalFrequency_[data[p]];
      }
    }
  }
  for (; p < end; ++p) {
    *token++ = data[p];
    ++literalFrequency_[data[p]];
  }
  tokenCount_ = size_t(token - tokens_.get());
  pending_ = end;
  writeBlock(last);
}

void DeflateEncoder::writeBlock(bool last) {
  // The end code is not among the tokens. Counting it here gives it a code and includes its bits
  // in the room reserved below.
  literalFrequency_[kEndOfBlock] = 1;
  uint8_t literalLengths[kLiteralSymbols], distanceLengths[kDistanceSymbols];
  codeLengths(literalFrequency_, kLiteralSymbols, kMaxCodeLength, literalLengths);
  codeLengths(distanceFrequency_, kDistanceSymbols, kMaxCodeLength, distanceLengths);
  uint16_t literalCodes[kLiteralSymbols] = {}, distanceCodes[kDistanceSymbols] = {};
  canonicalCodes(literalLengths, kLiteralSymbols, literalCodes);
  canonicalCodes(distanceLengths, kDistanceSymbols, distanceCodes);

  int literalCount = kLiteralSymbols, distanceCount = kDistanceSymbols;
  while (literalCount > 257 && literalLengths[literalCount - 1] == 0) --literalCount;
  while (distanceCount > 1 && distanceLengths[distanceCount - 1] == 0) --distanceCount;

  // The code lengths of both alphabets as one sequence, runs shortened with codes 16, 17, 18.
  uint8_t lengths[kLiteralSymbols + kDistanceSymbols];
  std::copy(literalLengths, literalLengths + literalCount, lengths);
  std::copy(distanceLengths, distanceLengths + distanceCount, lengths + literalCount);
  const int total = literalCount + distanceCount;
  struct RunCode {
    uint8_t symbol, extra;
  };
  RunCode runCodes[kLiteralSymbols + kDistanceSymbols];
  int runCodeCount = 0;
  uint32_t runFrequency[19] = {};
  auto emitRunCode = [&](int symbol, int extra) {
    runCodes[runCodeCount++] = {uint8_t(symbol), uint8_t(extra)};
    ++runFrequency[symbol];
  };
  // A run may cross from the literal lengths into the distance lengths, as deflate permits. Nine
  // lengths of 5 become a 5, code 16 for six more and two plain 5s; 150 zeros become code 18 for
  // 138 and again for 12.
  for (int i = 0; i < total;) {
    const uint8_t length = lengths[i];
    int run = 1;
    while (i + run < total && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      while (run >= 11) {
        const int n = std::min(run, 138);
        emitRunCode(18, n - 11);
        run -= n;
      }
      if (run >= 3) {
        emitRunCode(17, run - 3);
        run = 0;
      }
    } else {
      emitRunCode(length, 0);
      --run;
      while (run >= 3) {
        const int n = std::min(run, 6);
        emitRunCode(16, n - 3);
        run -= n;
      }
    }
    for (; run > 0; --run) emitRunCode(length, 0);
  }
  uint8_t runLengths[19];
  uint16_t runCodesOf[19] = {};
  codeLengths(runFrequency, 19, kMaxCodeLengthCodeLength, runLengths);
  canonicalCodes(runLengths, 19, runCodesOf);
  int runLengthCount = 19;
  while (runLengthCount > 4 && runLengths[kCodeLengthOrder[runLengthCount - 1]] == 0) --runLengthCount;

  // Room for the block: its size in bits is known from the frequencies.
  uint64_t bodyBits = 0;
  for (int s = 0; s < kLiteralSymbols; ++s) {
    bodyBits += uint64_t(literalFrequency_[s]) * (literalLengths[s] + (s > 256 ? kLengthExtra[s - 257] : 0));
  }
  for (int s = 0; s < kDistanceSymbols; ++s)
    bodyBits += uint64_t(distanceFrequency_[s]) * (distanceLengths[s] + kDistanceExtra[s]);
  // An upper bound: a run code takes at most 7 bits and 7 extra bits. The writer relies on this
  // room, so anything added to the header must be counted here.
  const size_t headerBytes = 8 + 19 + (size_t(runCodeCount) * (7 + 7)) / 8 + 1;
  const size_t at = output_.size();
  output_.resize(at + headerBytes + size_t(bodyBits / 8) + 16);

  const SymbolTables& t = tables();
  BitWriter writer{output_.data() + at, bits_, bitCount_};
  writer.put(last ? 1 : 0, 1);
  writer.put(2, 2);  // dynamic Huffman codes
  writer.put(uint32_t(literalCount - 257), 5);
  writer.put(uint32_t(distanceCount - 1), 5);
  writer.put(uint32_t(runLengthCount - 4), 4);
  for (int i = 0; i < runLengthCount; ++i) writer.put(runLengths[kCodeLengthOrder[i]], 3);
  for (int i = 0; i < runCodeCount; ++i) {
    const RunCode& code = runCodes[i];
    writer.put(runCodesOf[code.symbol], runLengths[code.symbol]);
    if (code.symbol == 16) writer.put(code.extra, 2);
    if (code.symbol == 17) writer.put(code.extra, 3);
    if (code.symbol == 18) writer.put(code.extra, 7);
  }
  for (size_t i = 0; i < tokenCount_; ++i) {
    const uint32_t token = tokens_[i];
    if (token < 256) {
      writer.put(literalCodes[token], literalLengths[token]);
      continue;
    }
    const uint32_t length = token >> 16, distance = token & 0xffff;
    const int lengthSymbol = t.lengthSymbol[length];
    const int literal = 257 + lengthSymbol;
    // The reversed code fills the low bits and the extra value goes above it in normal bit order.
    // Length 20 has base 19 and 2 extra bits, so it is sent as symbol 269 with extra value 1.
    writer.put(literalCodes[literal] | (length - kLengthBase[lengthSymbol]) << literalLengths[literal],
               literalLengths[literal] + kLengthExtra[lengthSymbol]);
    const int d = distanceSymbol(t, distance);
    writer.put(distanceCodes[d] | (distance - kDistanceBase[d]) << distanceLengths[d],
               distanceLengths[d] + kDistanceExtra[d]);
  }
  writer.put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
  // Unless this is the last block, up to 7 bits stay behind, and the next block or endPiece()
  // continues from them.
  writer.flush(last);
  output_.resize(size_t(writer.out - output_.data()));
  bits_ = writer.bits;
  bitCount_ = writer.count;
}

void DeflateEncoder::endPiece() {
  const size_t at = output_.size();
  output_.resize(at + 16);
  BitWriter writer{output_.data() + at, bits_, bitCount_};
  writer.put(0, 3);  // not the last block; stored
  writer.flush(true);
  for (uint8_t byte : {0x00, 0x00, 0xff, 0xff}) *writer.out++ = byte;  // length 0 and its complement
  output_.resize(size_t(writer.out - output_.data()));
  bits_ = 0;
  bitCount_ = 0;
}

}  // namespace vm
