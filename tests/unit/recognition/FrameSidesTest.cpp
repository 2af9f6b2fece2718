// A frame's upright side, from one corner to the other, is no letter of the text it holds or of the
// text against it (a field whose text starts at its side read "[ada@..."); a scroll bar's stipple
// standing against a frame's side stays with the side and is no letter either.
#include <gtest/gtest.h>

#include "ScreenCrops.h"

using recognition_test::joined;
using recognition_test::linesReadIn;

TEST(FrameSides, AFieldsSideIsNoLetterOfTheTextAgainstIt) {
  const QStringList texts = linesReadIn("dillo-field-text-at-side.png");
  EXPECT_TRUE(texts.contains(QStringLiteral("Email: ada@example.org"))) << joined(texts).toStdString();
}

TEST(FrameSides, AScrollBarsStippleAgainstASideIsNoLetter) {
  const QStringList texts = linesReadIn("../widget-text/xmessage-04-light.png");
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.front().startsWith(QStringLiteral("Version "))) << joined(texts).toStdString();
}
