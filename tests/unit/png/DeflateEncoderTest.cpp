// The screen-content deflate compressor, read back by zlib's own inflate: pieces compressed apart
// join into one stream that inflates to exactly the input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/DeflateEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Inflates a raw deflate stream; empty with a failure when zlib refuses it or it does not end.
Bytes inflateRaw(const Bytes& stream, size_t expectedSize) {
  Bytes out(expectedSize + 64);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int result = inflate(&z, Z_FINISH);
  EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Compresses `input` as `pieces` pieces, each on its own compressor as the PNG strips are, every
// piece in blocks of at most `blockBytes`.
Bytes compress(const Bytes& input, size_t pixelBytes, size_t rowBytes, int pieces, size_t blockBytes) {
  Bytes stream;
  const size_t pieceBytes = input.size() / size_t(pieces);
  for (int piece = 0; piece < pieces; ++piece) {
    const size_t begin = pieceBytes * size_t(piece);
    const size_t end = piece == pieces - 1 ? input.size() : begin + pieceBytes;
    vm::DeflateEncoder encoder(int(pixelBytes), rowBytes);
    // What the earlier pieces wrote may be referred to: the decoder holds it.
    const size_t history = std::min<size_t>(begin, 40000);
    if (history > 0) {
      std::memcpy(encoder.input(history), input.data() + begin - history, history);
      encoder.skipInput();
    }
    for (size_t at = begin; at < end || at == begin; at += blockBytes) {
      const size_t length = std::min(blockBytes, end - at);
      if (length > 0) std::memcpy(encoder.input(length), input.data() + at, length);
      const bool lastBlock = at + length >= end;
      encoder.compressInput(lastBlock && piece == pieces - 1);
      if (lastBlock) break;
    }
    if (piece != pieces - 1) encoder.endPiece();
    stream.insert(stream.end(), encoder.output().begin(), encoder.output().end());
  }
  return stream;
}

Bytes screenRows(int width, int height, int pixelBytes) {
  // A flat background, a block of another colour, a line of "text" that repeats every 13 rows.
  Bytes bytes;
  std::mt19937 random(7);
  std::vector<uint8_t> text(size_t(width) * pixelBytes);
  for (auto& b : text) b = uint8_t(random() % 4 == 0 ? random() : 0xff);
  for (int y = 0; y < height; ++y) {
    bytes.push_back(0);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < pixelBytes; ++c) {
        uint8_t value = 0xf0;
        if (y % 13 == 5) value = text[size_t(x) * pixelBytes + c];
        else if (x > width / 3 && x < width / 2 && y > height / 4) value = uint8_t(c * 60);
        bytes.push_back(value);
      }
    }
  }
  return bytes;
}

TEST(DeflateEncoder, InflatesToTheInput) {
  std::mt19937 random(42);
  Bytes noise(300000);
  for (auto& b : noise) b = uint8_t(random());
  Bytes runs;  // runs far longer than one match, and of every short length
  for (int i = 0; i < 2000; ++i) runs.insert(runs.end(), size_t(i % 300 + 1), uint8_t(i % 3));
  struct Row {
    const char* name;
    Bytes input;
    size_t pixelBytes, rowBytes;
    int pieces;
    size_t blockBytes;
  } rows[] = {
      {"nothing", {}, 3, 4, 1, 1000},
      {"one byte", {0x2a}, 3, 4, 1, 1000},
      {"one value only (a single-symbol code)", Bytes(100000, 0x00), 3, 301, 1, 65536},
      {"noise: literals only", noise, 3, 1000, 1, 65536},
      {"noise in pieces", noise, 4, 1000, 5, 30000},
      {"runs of every length", runs, 3, 97, 3, 10000},
      {"screen rows, RGB", screenRows(640, 200, 3), 3, 1 + 640 * 3, 4, 128 * 1024},
      {"screen rows, RGBA, small blocks", screenRows(333, 101, 4), 4, 1 + 333 * 4, 3, 1000},
      {"rows wider than the window", screenRows(12000, 6, 3), 3, 1 + 12000 * 3, 2, 128 * 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes stream = compress(row.input, row.pixelBytes, row.rowBytes, row.pieces, row.blockBytes);
    EXPECT_EQ(inflateRaw(stream, row.input.size()), row.input);
  }
}

TEST(DeflateEncoder, ScreenContentShrinks) {
  // Flat colour and repeated rows must come out far smaller than the pixels: the matches work.
  const Bytes rows = screenRows(1920, 270, 3);
  const Bytes stream = compress(rows, 3, 1 + 1920 * 3, 2, 128 * 1024);
  EXPECT_LT(stream.size(), rows.size() / 20);
}

}  // namespace
