/*
 * Builds each colour or table in a function-local static and hands out references to it, so
 * callers share the same objects.
 */
#include "core/MarkerPalette.h"

#include <QStringList>

namespace vm {
namespace {
std::vector<Color> fromHexList(const QStringList& texts) {
  std::vector<Color> colors;
  for (const QString& text : texts) colors.push_back(Color::fromHex(text));
  return colors;
}
}  // namespace

// Entry i pairs with entry i of dot(), so both lists must keep the same length and order: marker 9
// takes index (9 - 1) % 8 = 0, #3B82F6 with #60A5FA.
const std::vector<Color>& MarkerPalette::border() {
  static const std::vector<Color> colors = fromHexList(
      {"#3B82F6", "#8B5CF6", "#10B981", "#F59E0B", "#F43F5E", "#0EA5E9", "#F97316", "#EC4899"});
  return colors;
}

const std::vector<Color>& MarkerPalette::dot() {
  static const std::vector<Color> colors = fromHexList(
      {"#60A5FA", "#A78BFA", "#34D399", "#FBBF24", "#FB7185", "#38BDF8", "#FB923C", "#F472B6"});
  return colors;
}

const Color& MarkerPalette::badgeRing() {
  static const Color color = Color::fromHex("#0B1220");
  return color;
}

const Color& MarkerPalette::labelFill() {
  // Channels go in as fractions, so 18 of 255 becomes about 0.07.
  static const Color color = Color::fromRgb(18 / 255.0, 20 / 255.0, 26 / 255.0, 0.9);
  return color;
}

}  // namespace vm
