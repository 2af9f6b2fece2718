#pragma once
// One colour table for a whole animation: the colours of every frame counted first, then cut
// into at most 255 colours (median cut, each box's weighted mean), so flat screen colours come
// out exact and gradients get their share. Index 255 is left for transparency. Looking up the
// nearest colour is safe from several threads at once.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vm {

class GifPalette {
 public:
  static constexpr int kMaxColours = 255;
  static constexpr uint8_t kTransparentIndex = 255;

  GifPalette();

  // Counts the colours of `count` pixels given as three planes.
  void add(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t count);
  // Cuts the counted colours into the table; before any colour was counted the table is black.
  void build();

  // 256 entries of 0xRRGGBB; the last is the transparent slot (black).
  const std::array<uint32_t, 256>& colours() const { return colours_; }
  int size() const { return size_; }
  // Index of the table's colour nearest to (r, g, b); never the transparent index.
  uint8_t nearest(int r, int g, int b) const;

 private:
  struct Bin {
    uint64_t count = 0;
    uint64_t r = 0, g = 0, b = 0;
  };
  std::vector<Bin> bins_;  // 6 bits per channel
  std::array<uint32_t, 256> colours_{};
  int size_ = 1;
  // Nearest colour per 6-bit-per-channel cell, found on first use; -1 while unknown.
  std::unique_ptr<std::atomic<int16_t>[]> nearestCache_;
};

}  // namespace vm
