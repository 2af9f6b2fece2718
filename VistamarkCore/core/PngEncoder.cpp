#include "core/PngEncoder.h"

#include "core/DeflateEncoder.h"
#include "platform/WorkerPool.h"

#include <QRgb>
#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace vm {

// Speed over size: captures go to agents and viewers that re-encode anyway. The rows are cut into
// strips that are deflated on all cores at once, each by the screen-content compressor; each strip
// ends on a byte boundary, so the pieces join into one valid zlib stream whose checksum is combined
// from the strips' own.
namespace {

// Small pictures are not worth a thread. A reply picture (1024 px wide) fills every core: its
// strips cost the file 0.5 % in size and halve its time.
constexpr int kMinRowsPerStrip = 32;
constexpr qint64 kMinPixelsPerStrip = 64 * 1024;
// Unfiltered bytes compressed at once (one deflate block) per strip.
constexpr size_t kChunkBytes = 128 * 1024;

struct Strip {
  int firstRow = 0;
  int rowCount = 0;
  std::vector<unsigned char> deflated;
  uLong adler = 1;  // of the strip's own scanlines
  uLong rawLength = 0;
};

void appendBigEndian(QByteArray& out, uint32_t value) {
  char bytes[4];
  qToBigEndian(value, bytes);
  out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
  appendBigEndian(out, static_cast<uint32_t>(data.size()));
  const int start = out.size();
  out.append(type, 4);
  out.append(data);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), 4 + data.size());
  appendBigEndian(out, static_cast<uint32_t>(crc));
}

// Row `y` of `image` (RGB32 or ARGB32) as a PNG scanline without filter: filter byte 0, then
// red, green, blue (and alpha) of each pixel. (The compressor finds what the "Sub" and "Up"
// filters would expose by itself, and smaller files come out without them.)
void writeScanline(const QImage& image, int y, int channels, unsigned char* out) {
  const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
  const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
  const int width = image.width();
  *out++ = 0;
  if (channels == 3) {
    // Four pixels at a time into three words: each 0xAARRGGBB becomes the bytes R, G, B.
    auto rgb = [](uint32_t p) { return (p >> 16 & 0xff) | (p & 0xff00) | (p & 0xff) << 16; };
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      const uint32_t a = rgb(pixels[x]), b = rgb(pixels[x + 1]), c = rgb(pixels[x + 2]),
                     d = rgb(pixels[x + 3]);
      qToLittleEndian(a | b << 24, out);
      qToLittleEndian(b >> 8 | c << 16, out + 4);
      qToLittleEndian(c >> 16 | d << 8, out + 8);
      out += 12;
    }
    for (; x < width; ++x) {
      const uint32_t p = pixels[x];
      out[0] = static_cast<unsigned char>(p >> 16);
      out[1] = static_cast<unsigned char>(p >> 8);
      out[2] = static_cast<unsigned char>(p);
      out += 3;
    }
    return;
  }
  for (int x = 0; x < width; ++x) {
    // Premultiplied pixels go back to straight alpha one at a time: no copy of the image.
    const uint32_t p = premultiplied ? qUnpremultiply(pixels[x]) : pixels[x];
    out[0] = static_cast<unsigned char>(p >> 16);
    out[1] = static_cast<unsigned char>(p >> 8);
    out[2] = static_cast<unsigned char>(p);
    out[3] = static_cast<unsigned char>(p >> 24);
    out += 4;
  }
}

// Deflates rows [first, first + count) of `image` as one piece of the stream. A few rows at a
// time are turned into scanlines, so the memory beside the image stays the compressor's window
// and the deflated bytes. The row before the strip is given as history: rows that repeat it still
// shrink to a reference.
void encodeStrip(const QImage& image, int channels, bool last, Strip& strip) {
  const size_t lineBytes = 1 + static_cast<size_t>(image.width()) * channels;
  const int rowsPerChunk = static_cast<int>(std::max<size_t>(1, kChunkBytes / lineBytes));
  DeflateEncoder deflate(channels, lineBytes);
  if (strip.firstRow > 0) {
    writeScanline(image, strip.firstRow - 1, channels, deflate.input(lineBytes));
    deflate.skipInput();
  }
  const int endRow = strip.firstRow + strip.rowCount;
  for (int row = strip.firstRow; row < endRow; row += rowsPerChunk) {
    const int rows = std::min(rowsPerChunk, endRow - row);
    unsigned char* out = deflate.input(lineBytes * static_cast<size_t>(rows));
    const size_t pixelBytes = static_cast<size_t>(image.width()) * 4;
    for (int y = row; y < row + rows; ++y) {
      unsigned char* line = out + (y - row) * lineBytes;
      // Screens repeat rows (background, flat panels): comparing the pixels is cheaper than
      // converting them again.
      if (y > row && std::memcmp(image.constScanLine(y), image.constScanLine(y - 1), pixelBytes) == 0) {
        std::memcpy(line, line - lineBytes, lineBytes);
      } else {
        writeScanline(image, y, channels, line);
      }
    }
    const size_t length = lineBytes * static_cast<size_t>(rows);
    strip.adler = libdeflate_adler32(uint32_t(strip.adler), out, length);
    strip.rawLength += length;
    deflate.compressInput(last && row + rows >= endRow);
  }
  if (!last) deflate.endPiece();
  strip.deflated = std::move(deflate.output());
}

}  // namespace

QByteArray encodePngFast(const QImage& input, WorkerPool* pool) {
  WorkerPool& workers = pool ? *pool : WorkerPool::shared();
  if (input.isNull() || input.width() <= 0 || input.height() <= 0) return {};
  const bool alpha = input.hasAlphaChannel();
  // The formats of captures and drawings are read as they are; others are converted once.
  const QImage::Format format = input.format();
  const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
  const QImage image =
      direct ? input : input.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  // Only a picture with some transparency needs the alpha channel in the file.
  bool translucent = false;
  if (alpha) {
    for (int y = 0; y < image.height() && !translucent; ++y) {
      const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if ((pixels[x] >> 24) != 0xff) {
          translucent = true;
          break;
        }
      }
    }
  }
  const int channels = translucent ? 4 : 3;
  const int height = image.height();

  const int threads = workers.concurrency();
  const qint64 pixels = static_cast<qint64>(image.width()) * height;
  const int stripCount = static_cast<int>(std::clamp<qint64>(
      std::min<qint64>(height / kMinRowsPerStrip, pixels / kMinPixelsPerStrip), 1, threads));
  std::vector<Strip> strips(stripCount);
  for (int i = 0, row = 0; i < stripCount; ++i) {
    const int rows = height / stripCount + (i < height % stripCount ? 1 : 0);
    strips[i].firstRow = row;
    strips[i].rowCount = rows;
    row += rows;
  }
  try {
    workers.run(stripCount, [&](int i) { encodeStrip(image, channels, i == stripCount - 1, strips[size_t(i)]); });
  } catch (const std::bad_alloc&) {
    return {};
  }

  size_t deflatedTotal = 0;
  for (const Strip& strip : strips) deflatedTotal += strip.deflated.size();
  // The whole stream must fit one chunk's 31-bit length.
  if (deflatedTotal + 6 > 0x7fffffffu) return {};

  QByteArray header;
  appendBigEndian(header, static_cast<uint32_t>(image.width()));
  appendBigEndian(header, static_cast<uint32_t>(height));
  header.append('\x08');                          // bit depth
  header.append(translucent ? '\x06' : '\x02');   // RGBA or RGB
  header.append('\x00');                          // deflate
  header.append('\x00');                          // adaptive filtering (per-row filter bytes)
  header.append('\x00');                          // not interlaced

  // The strips go straight into the file's one IDAT chunk: no second copy of the stream.
  QByteArray png;
  png.reserve(static_cast<qsizetype>(deflatedTotal + 128));
  png.append("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendBigEndian(png, static_cast<uint32_t>(deflatedTotal + 6));
  const qsizetype idatStart = png.size();
  png.append("IDAT", 4);
  png.append('\x78');  // zlib header: deflate, 32 KiB window, "fastest" level
  png.append('\x01');
  uLong adler = 1;
  for (Strip& strip : strips) {
    png.append(reinterpret_cast<const char*>(strip.deflated.data()),
               static_cast<qsizetype>(strip.deflated.size()));
    std::vector<unsigned char>().swap(strip.deflated);
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.rawLength));
  }
  appendBigEndian(png, static_cast<uint32_t>(adler));
  appendBigEndian(png, libdeflate_crc32(0, png.constData() + idatStart, size_t(png.size() - idatStart)));
  appendChunk(png, "IEND", QByteArray());
  return png;
}

}  // namespace vm
