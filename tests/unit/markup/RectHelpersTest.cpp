/*
 * Checks the edge cases of the rectangle helpers, where a size of zero is still a rectangle but a
 * negative one is not.
 */
#include <gtest/gtest.h>

#include "platform/Geometry.h"

using namespace vm;

// The inset applies to both sides: insetting a width of 16 by 8 leaves 0, which is kept, but a
// width of 10 would become -6 and gives no value.
TEST(RectInset, ShrinkingPastZeroGivesNoRectangle) {
  EXPECT_EQ(rectInset(QRectF(0, 0, 10, 20), 2, 3), QRectF(2, 3, 6, 14));
  EXPECT_EQ(rectInset(QRectF(0, 0, 10, 20), -8, -8), QRectF(-8, -8, 26, 36));
  EXPECT_EQ(rectInset(QRectF(0, 0, 16, 20), 8, 8), QRectF(8, 8, 0, 4)) << "empty, not null";
  EXPECT_FALSE(rectInset(QRectF(0, 0, 10, 20), 8, 8).has_value());
  EXPECT_FALSE(rectInset(QRectF(0, 0, 30, 10), 1, 6).has_value());
}

// Differs from QRectF::united, which ignores a null rectangle: here the empty one at (50, 40)
// stretches the result to that point.
TEST(RectUnion, ZeroSizeRectanglesStillCount) {
  EXPECT_EQ(rectUnion(QRectF(0, 0, 10, 10), QRectF(50, 40, 0, 0)), QRectF(0, 0, 50, 40));
  EXPECT_EQ(rectUnion(QRectF(5, 5, 0, 0), QRectF(5, 5, 0, 0)), QRectF(5, 5, 0, 0));
  EXPECT_EQ(rectUnion(QRectF(0, 0, 10, 10), QRectF(-5, 2, 3, 3)), QRectF(-5, 0, 15, 10));
}
