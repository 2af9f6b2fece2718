#include "core/Base64.h"

#include <algorithm>

#include "platform/WorkerPool.h"

namespace vm {
namespace {

// Input bytes per piece: a multiple of three, so that every piece but the last ends on a whole
// group of four output characters.
constexpr qsizetype kPieceBytes = 3 * 32 * 1024;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes `length` bytes of `in`; a final group of one or two bytes is padded.
void encode(const unsigned char* in, qsizetype length, char* out) {
  qsizetype i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[group >> 12 & 63];
    out[2] = kAlphabet[group >> 6 & 63];
    out[3] = kAlphabet[group & 63];
    out += 4;
  }
  const qsizetype rest = length - i;
  if (rest == 0) return;
  const uint32_t group = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
  out[0] = kAlphabet[group >> 18];
  out[1] = kAlphabet[group >> 12 & 63];
  out[2] = rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
  out[3] = '=';
}

}  // namespace

std::string toBase64(const QByteArray& bytes) {
  const qsizetype length = bytes.size();
  std::string out(size_t((length + 2) / 3 * 4), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
  const int pieces = int((length + kPieceBytes - 1) / kPieceBytes);
  WorkerPool::shared().run(pieces, [&](int piece) {
    const qsizetype from = qsizetype(piece) * kPieceBytes;
    encode(in + from, std::min(kPieceBytes, length - from), out.data() + from / 3 * 4);
  });
  return out;
}

}  // namespace vm
