// Check boxes of real windows before their labels: Swing's Metal and Nimbus looks draw a box on a
// gradient with its tick inside, whose outline the edges found leave a column short. Read as
// letters they were glued to the label ("¥) Show", "YJ Show").
#include <gtest/gtest.h>

#include "ScreenCrops.h"

using recognition_test::holds;
using recognition_test::joined;
using recognition_test::linesReadIn;

TEST(CheckBoxCrops, ATickedBoxOnAGradientIsNoLetter) {
  for (const char* file : {"swing-metal-check-box.png", "swing-nimbus-check-box.png"}) {
    const QStringList texts = linesReadIn(file);
    ASSERT_FALSE(texts.isEmpty()) << file;
    EXPECT_TRUE(texts.front().startsWith(QLatin1String("Show stopped hosts"))) << file << ": " << joined(texts).toStdString();
  }
}
