#pragma once
// A captured frame's pixels (B, G, R, A bytes, as 32-bit QImages hold them on this machine) to
// the encoder's YUV 4:2:0 planes, BT.601 with video range as the encoder is told: luma per pixel,
// chroma from the plain average of each 2x2 block. A third of a recording's CPU went to the
// general scaler doing this; this does the same work in a single pass with SSE2.
#include <cstdint>

namespace vm {

struct I420Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int yStride;
  int uStride;
  int vStride;
};

// Converts the top-left `width` × `height` pixels of `bgra` (`stride` bytes a row); both even and
// at least 2. The alpha byte is ignored.
void convertBgraToI420(const uint8_t* bgra, int stride, int width, int height, const I420Planes& out);

}  // namespace vm
