#pragma once
// A deflate compressor for screen pictures, tuned for speed: captures are mostly flat colour,
// rows that repeat the row above, and text. It looks for a match in three places only (the
// previous pixel, the pixel above, and one remembered earlier spot of the same four bytes) and
// codes each block with its own Huffman tables. It writes one piece of a raw deflate stream, so
// that several pieces compressed on separate threads join into one stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vm {

class DeflateEncoder {
 public:
  // `pixelBytes` and `rowBytes` tell where the previous pixel and the pixel above lie in the
  // input.
  DeflateEncoder(int pixelBytes, size_t rowBytes);

  // Room for the next `length` bytes of input, which follow all bytes given before. Valid until
  // the next call of any member.
  uint8_t* input(size_t length);
  // The bytes given since the last call are known to the decoder already (they end the piece
  // before this one): later matches may refer to them, but they are not written.
  void skipInput();
  // Compresses the bytes given since the last call as one block; `last` marks the block that
  // ends the whole stream.
  void compressInput(bool last);
  // Ends a piece that another piece follows: an empty stored block brings it to a byte boundary.
  void endPiece();

  std::vector<uint8_t>& output() { return output_; }

 private:
  void trimHistory();
  void writeBlock(bool last);

  int pixelBytes_;
  size_t rowBytes_;
  // Input bytes from position `base_` (counted from the first byte ever given) on, `used_` of
  // them; at most a window of history is kept before the bytes not yet compressed, which start
  // at `pending_`. The buffers only grow: filling them anew each block would cost more.
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  int64_t base_ = 0;
  size_t pending_ = 0;
  std::vector<int64_t> recent_;  // by hash of four bytes: where they were seen last
  std::unique_ptr<uint32_t[]> tokens_;  // not filled ahead: each block writes what it reads
  size_t tokenCapacity_ = 0;
  size_t tokenCount_ = 0;
  uint32_t literalFrequency_[286] = {};
  uint32_t distanceFrequency_[30] = {};
  std::vector<uint8_t> output_;
  uint64_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace vm
