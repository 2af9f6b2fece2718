#include "core/PngEncoder.h"

#include <QRgb>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace vm {

// Speed over size: captures go to agents and viewers that re-encode anyway. The rows are cut into
// strips that are filtered and deflated on all cores at once; each strip ends on a byte boundary
// (Z_SYNC_FLUSH), so the pieces join into one valid zlib stream whose checksum is combined from
// the strips' own. Filter "Sub" on every row and zlib level 1 keep text and flat colour small at
// little cost.
namespace {

// Small pictures are not worth a thread.
constexpr int kMinRowsPerStrip = 32;
constexpr qint64 kMinPixelsPerStrip = 128 * 1024;
// Filtered bytes prepared at once per strip.
constexpr size_t kChunkBytes = 256 * 1024;

struct Strip {
  int firstRow = 0;
  int rowCount = 0;
  std::vector<unsigned char> deflated;
  uLong adler = 1;  // of the strip's filtered bytes
  uLong rawLength = 0;
  bool ok = false;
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

// Filters rows [first, first + count) of `image` (RGB32 or ARGB32) into PNG scanlines with the
// Sub filter, and deflates them as one piece of the stream. Rows are filtered a few at a time
// into a small buffer, so the memory beside the image stays that buffer and the deflated bytes.
void encodeStrip(const QImage& image, int channels, bool last, Strip& strip) {
  const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
  const int width = image.width();
  const size_t lineBytes = 1 + static_cast<size_t>(width) * channels;
  const int rowsPerChunk = static_cast<int>(std::max<size_t>(1, kChunkBytes / lineBytes));
  std::vector<unsigned char> raw(lineBytes * std::min(rowsPerChunk, strip.rowCount));

  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  // Screen content shrinks a lot; start small and grow when the output runs out.
  strip.deflated.resize(std::clamp<size_t>(lineBytes * strip.rowCount / 8, 4096, kChunkBytes));
  z.next_out = strip.deflated.data();
  z.avail_out = static_cast<uInt>(strip.deflated.size());

  bool ok = true;
  const int endRow = strip.firstRow + strip.rowCount;
  for (int row = strip.firstRow; row < endRow && ok; row += rowsPerChunk) {
    const int rows = std::min(rowsPerChunk, endRow - row);
    unsigned char* out = raw.data();
    for (int y = row; y < row + rows; ++y) {
      const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      *out++ = 1;  // Sub: each byte minus the same byte of the pixel to its left
      uint32_t left = 0;
      for (int x = 0; x < width; ++x) {
        // Premultiplied pixels go back to straight alpha one at a time: no copy of the image.
        const uint32_t p = premultiplied ? qUnpremultiply(pixels[x]) : pixels[x];
        out[0] = static_cast<unsigned char>((p >> 16) - (left >> 16));
        out[1] = static_cast<unsigned char>((p >> 8) - (left >> 8));
        out[2] = static_cast<unsigned char>(p - left);
        if (channels == 4) out[3] = static_cast<unsigned char>((p >> 24) - (left >> 24));
        out += channels;
        left = p;
      }
    }
    const size_t length = static_cast<size_t>(out - raw.data());
    strip.adler = adler32(strip.adler, raw.data(), static_cast<uInt>(length));
    strip.rawLength += length;

    const bool final = row + rows >= endRow;
    const int flush = !final ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(length);
    for (;;) {
      if (z.avail_out == 0) {
        const size_t used = strip.deflated.size();
        strip.deflated.resize(used * 2);
        z.next_out = strip.deflated.data() + used;
        z.avail_out = static_cast<uInt>(strip.deflated.size() - used);
      }
      const int result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      if (flush == Z_FINISH ? result == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    }
  }
  strip.ok = ok;
  strip.deflated.resize(z.total_out);
  deflateEnd(&z);
}

}  // namespace

QByteArray encodePngFast(const QImage& input) {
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

  const int cores = std::max(1u, std::thread::hardware_concurrency());
  const qint64 pixels = static_cast<qint64>(image.width()) * height;
  const int stripCount = static_cast<int>(std::clamp<qint64>(
      std::min<qint64>(height / kMinRowsPerStrip, pixels / kMinPixelsPerStrip), 1, cores));
  std::vector<Strip> strips(stripCount);
  for (int i = 0, row = 0; i < stripCount; ++i) {
    const int rows = height / stripCount + (i < height % stripCount ? 1 : 0);
    strips[i].firstRow = row;
    strips[i].rowCount = rows;
    row += rows;
  }
  {
    std::vector<std::thread> workers;
    for (int i = 1; i < stripCount; ++i) {
      workers.emplace_back(encodeStrip, std::cref(image), channels, i == stripCount - 1,
                           std::ref(strips[i]));
    }
    encodeStrip(image, channels, stripCount == 1, strips[0]);
    for (auto& worker : workers) worker.join();
  }

  size_t deflatedTotal = 0;
  for (const Strip& strip : strips) {
    if (!strip.ok) return {};
    deflatedTotal += strip.deflated.size();
  }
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
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + idatStart),
                          static_cast<uInt>(png.size() - idatStart));
  appendBigEndian(png, static_cast<uint32_t>(crc));
  appendChunk(png, "IEND", QByteArray());
  return png;
}

}  // namespace vm
