#include "screentext/LetterRows.h"

#include <algorithm>
#include <vector>

namespace vm::screentext {

LetterRows letterRowsOf(const Pixels& px, const TextLine& line, QRgb background) {
  std::vector<int> rows(size_t(line.box.height()), 0);
  int tallest = 0;
  for (const QRect& p : line.parts) tallest = std::max(tallest, p.height());
  for (const QRect& p : line.parts) {
    // Signs less than half as tall as the letters (hyphens, dots) are left out: a row of hyphens
    // ("-rw-r--r--") holds more ink than the letters' baseline.
    if (p.height() * 2 <= tallest) continue;
    for (int y = p.top(); y <= p.bottom(); ++y) {
      for (int x = p.left(); x <= p.right(); ++x) {
        rows[size_t(y - line.box.top())] += channelDistance(px.at(x, y), background) > 2 * kEdgeContrast;
      }
    }
  }
  const int most = *std::max_element(rows.begin(), rows.end());
  LetterRows r{line.box.top(), line.box.bottom()};
  if (most == 0) return r;
  while (r.top < r.baseline && rows[size_t(r.top - line.box.top())] == 0) ++r.top;
  while (r.baseline > r.top && rows[size_t(r.baseline - line.box.top())] * 100 < most * 35) --r.baseline;
  return r;
}

}  // namespace vm::screentext
