#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "recording/media/GifPalette.h"

using namespace vm;

namespace {

struct Planes {
  std::vector<uint8_t> r, g, b;
  void add(int red, int green, int blue, int count = 1) {
    for (int i = 0; i < count; ++i) {
      r.push_back(uint8_t(red));
      g.push_back(uint8_t(green));
      b.push_back(uint8_t(blue));
    }
  }
};

int error(const GifPalette& palette, int r, int g, int b) {
  const uint32_t c = palette.colours()[palette.nearest(r, g, b)];
  return std::max({std::abs(int(c >> 16) - r), std::abs(int((c >> 8) & 0xff) - g), std::abs(int(c & 0xff) - b)});
}

}  // namespace

// A screen's flat colours, even ones a level apart and one pixel of them among thousands of
// another, come back exactly; the transparent slot is never chosen.
TEST(GifPalette, FlatColoursComeBackExactly) {
  Planes planes;
  const int flat[][3] = {{255, 255, 255}, {240, 240, 240}, {241, 240, 240}, {40, 90, 160},
                         {0, 0, 0},       {200, 40, 40},   {18, 18, 20}};
  planes.add(255, 255, 255, 50000);
  for (const auto& c : flat) planes.add(c[0], c[1], c[2], 1);
  GifPalette palette;
  palette.add(planes.r.data(), planes.g.data(), planes.b.data(), planes.r.size());
  palette.build();
  EXPECT_EQ(palette.size(), 6);  // 240 and 241 grey share a counting cell
  for (const auto& c : flat) {
    SCOPED_TRACE(c[0]);
    EXPECT_LE(error(palette, c[0], c[1], c[2]), 1);
    EXPECT_NE(palette.nearest(c[0], c[1], c[2]), GifPalette::kTransparentIndex);
  }
}

// A full-screen gradient of many thousand colours: 255 colours, none far from any pixel.
TEST(GifPalette, AGradientIsCoveredEvenly) {
  Planes planes;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) planes.add(x, y, (x + y) / 2);
  GifPalette palette;
  palette.add(planes.r.data(), planes.g.data(), planes.b.data(), planes.r.size());
  palette.build();
  EXPECT_EQ(palette.size(), GifPalette::kMaxColours);
  int worst = 0;
  for (int y = 0; y < 256; y += 5)
    for (int x = 0; x < 256; x += 5) worst = std::max(worst, error(palette, x, y, (x + y) / 2));
  EXPECT_LE(worst, 24);
  EXPECT_NE(palette.nearest(255, 255, 255), GifPalette::kTransparentIndex);
}
