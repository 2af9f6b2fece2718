/*
 * Checks the edge rules of the geometry helpers: which border points a rectangle contains, what
 * two rectangles share and how a double becomes an integer.
 */
#include <gtest/gtest.h>

#include "platform/Geometry.h"

using namespace vm;

TEST(Geometry, ContainmentIsHalfOpen) {
  struct Case {
    const char* name;
    QPointF point;
    bool inside;
  } cases[] = {
      {"top-left corner", {10, 20}, true},   {"inside", {50, 50}, true},
      {"right edge", {110, 50}, false},      {"bottom edge", {50, 70}, false},
      {"just inside right", {109.999, 69.999}, true}, {"left of it", {9.9, 30}, false},
  };
  // Spans x from 10 to 110 and y from 20 to 70; the two far edges are outside.
  QRectF r(10, 20, 100, 50);
  for (const auto& c : cases) EXPECT_EQ(rectContains(r, c.point), c.inside) << c.name;
  EXPECT_FALSE(rectContains(QRectF(0, 0, 0, 10), QPointF(0, 0)));
}

TEST(Geometry, TouchingRectanglesDoNotOverlap) {
  EXPECT_EQ(overlapArea(QRectF(0, 0, 10, 10), QRectF(10, 0, 10, 10)), 0.0);
  EXPECT_EQ(overlapArea(QRectF(0, 0, 10, 10), QRectF(5, 5, 10, 10)), 25.0);
  EXPECT_TRUE(rectIntersection(QRectF(0, 0, 10, 10), QRectF(20, 20, 1, 1)).isNull());
}

TEST(Geometry, TruncationTowardZero) {
  EXPECT_EQ(truncToInt(-0.7), 0);
  EXPECT_EQ(truncToInt(-1.7), -1);
  EXPECT_EQ(truncToInt(1.9), 1);
  // Too large for 64 bits: the result is a fixed limit.
  EXPECT_EQ(truncToInt(1e300), 9200000000000000000LL);
}
