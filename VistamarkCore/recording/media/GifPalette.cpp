/*
 * Counts pixels into coarse bins that keep exact channel sums, splits the occupied bins into
 * boxes, and turns each box into its pixel-weighted mean. The bins are never emptied, so build()
 * covers everything added since construction and must follow the add() calls it should see.
 * nearest() searches the finished table and remembers its answer per cell; a rebuild from counted
 * colours forgets those answers, since they index the old table. add() and build() take no lock,
 * so neither may overlap another call that uses the same data.
 */
#include "recording/media/GifPalette.h"

#include <algorithm>

namespace vm {
namespace {

constexpr int kCacheCells = 1 << 18;

// Keeps the top six bits of each channel: (255, 128, 3) gives 63 << 12 | 32 << 6 | 0 = 260096.
// Values outside 0...255 would index past the bins.
int binOf(int r, int g, int b) { return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2); }

struct Colour {
  double r, g, b;
  uint64_t count;
};

struct Box {
  size_t begin, end;  // into the colour list
  double error;       // count-weighted squared distance from the box's mean
  int axis;           // the channel with the widest spread
};

// The range must not be empty, because the means divide by its pixel count. The error is a total,
// not an average: 1000 pixels at distance 2 cost 4000, more than 10 pixels at distance 15, which
// cost 2250.
Box makeBox(const std::vector<Colour>& colours, size_t begin, size_t end) {
  double n = 0, sr = 0, sg = 0, sb = 0;
  double lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    const Colour& c = colours[i];
    n += double(c.count);
    sr += c.r * double(c.count);
    sg += c.g * double(c.count);
    sb += c.b * double(c.count);
    const double v[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  const double mr = sr / n, mg = sg / n, mb = sb / n;
  double error = 0;
  for (size_t i = begin; i < end; ++i) {
    const Colour& c = colours[i];
    error += double(c.count) * ((c.r - mr) * (c.r - mr) + (c.g - mg) * (c.g - mg) + (c.b - mb) * (c.b - mb));
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
  return {begin, end, error, axis};
}

}  // namespace

GifPalette::GifPalette() : bins_(1 << 18), nearestCache_(new std::atomic<int16_t>[kCacheCells]) {
  for (int i = 0; i < kCacheCells; ++i) nearestCache_[i].store(-1, std::memory_order_relaxed);
}

void GifPalette::add(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Bin& bin = bins_[binOf(r[i], g[i], b[i])];
    ++bin.count;
    // Summing full values, not the six-bit ones, lets a bin that met a single colour return it
    // unchanged: ten pixels of red 201 sum to 2010 and average 201.
    bin.r += r[i];
    bin.g += g[i];
    bin.b += b[i];
  }
}

void GifPalette::build() {
  std::vector<Colour> colours;
  for (const Bin& bin : bins_) {
    if (bin.count == 0) continue;
    const double n = double(bin.count);
    colours.push_back({double(bin.r) / n, double(bin.g) / n, double(bin.b) / n, bin.count});
  }
  colours_.fill(0);
  if (colours.empty()) {
    size_ = 1;
    return;
  }
  std::vector<Box> boxes{makeBox(colours, 0, colours.size())};
  while (int(boxes.size()) < kMaxColours) {
    // The box that costs most as one colour is cut in two at its median along its widest channel.
    auto worst = boxes.end();
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
      if (it->end - it->begin > 1 && (worst == boxes.end() || it->error > worst->error)) worst = it;
    // With fewer occupied bins than table entries, the cutting ends once no box holds two bins,
    // and the table stays shorter.
    if (worst == boxes.end() || worst->error <= 0) break;
    // A copy, because the slot is overwritten before the second half is made, and push_back may
    // move the boxes.
    const Box box = *worst;
    auto channel = [axis = box.axis](const Colour& c) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; };
    // Only this box's range is reordered, so the other boxes' begin and end stay valid.
    std::sort(colours.begin() + ptrdiff_t(box.begin), colours.begin() + ptrdiff_t(box.end),
              [&](const Colour& a, const Colour& b) { return channel(a) < channel(b); });
    uint64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
    uint64_t seen = 0;
    size_t cut = box.begin + 1;
    // Stopping one short of the end leaves a colour for the second half: counts 1, 1, 8 never
    // reach half before the last, so the cut falls between 2 and 8.
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      seen += colours[i].count;
      cut = i + 1;
      if (seen * 2 >= total) break;
    }
    *worst = makeBox(colours, box.begin, cut);
    boxes.push_back(makeBox(colours, cut, box.end));
  }
  size_ = int(boxes.size());
  for (int i = 0; i < size_; ++i) {
    double n = 0, r = 0, g = 0, b = 0;
    for (size_t k = boxes[size_t(i)].begin; k < boxes[size_t(i)].end; ++k) {
      const Colour& c = colours[k];
      n += double(c.count);
      r += c.r * double(c.count);
      g += c.g * double(c.count);
      b += c.b * double(c.count);
    }
    auto level = [n](double sum) { return uint32_t(std::clamp(int(sum / n + 0.5), 0, 255)); };
    colours_[size_t(i)] = level(r) << 16 | level(g) << 8 | level(b);
  }
  for (int i = 0; i < kCacheCells; ++i) nearestCache_[i].store(-1, std::memory_order_relaxed);
}

uint8_t GifPalette::nearest(int r, int g, int b) const {
  const int cell = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
  const int16_t known = nearestCache_[cell].load(std::memory_order_relaxed);
  if (known >= 0) return uint8_t(known);
  // The answer is the cell's, found for its centre, so every thread stores the same one.
  r = (r & ~3) + 2;
  g = (g & ~3) + 2;
  b = (b & ~3) + 2;
  int best = 0;
  int bestDistance = INT32_MAX;
  // Unused slots and the transparent one lie beyond size_, so they cannot win; on a tie the lower
  // index stays.
  for (int i = 0; i < size_; ++i) {
    const uint32_t c = colours_[size_t(i)];
    const int dr = int(c >> 16) - r, dg = int((c >> 8) & 0xff) - g, db = int(c & 0xff) - b;
    // Weighted as the eye weighs the channels.
    const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  nearestCache_[cell].store(int16_t(best), std::memory_order_relaxed);
  return uint8_t(best);
}

}  // namespace vm
