/*
 * Pins down how colours turn into hex text and back, which fixed colours the palettes hold, and
 * when two colours count as the same one. The tables of cases pass text through Color::fromHex and
 * compare it with what toHexString gives back. Two kinds of equality are in play: == accepts an
 * equal colour built afresh from text, while isSameObject accepts just the original and its
 * copies. The swatch marking in the palette widget rests on the second kind.
 */
#include <gtest/gtest.h>

#include "core/AnnotationRenderer.h"
#include "core/Color.h"
#include "core/MarkerPalette.h"
#include "core/MarkupColors.h"

using namespace vm;

// Bad text never fails here, it gives a colour from whatever digits were read. Digits fill a
// number from the right and its low 24 bits are kept, so "#3B82ZZ" reads 3B82 and becomes 003B82,
// while the eight digits 3B82F6FF lose their leading 3B.
TEST(ColorText, ParsesLikeTheScannerAndFormatsUpperCase) {
  struct Case {
    const char* name;
    const char* text;
    const char* hex;
  } cases[] = {
      {"with hash", "#3B82F6", "#3B82F6"},
      {"without hash", "3B82F6", "#3B82F6"},
      {"lower case", "#3b82f6", "#3B82F6"},
      {"leading white space", " \t3B82F6", "#3B82F6"},
      {"0x prefix", "#0x3B82F6", "#3B82F6"},
      {"short text fills from the right", "#FFF", "#000FFF"},
      {"eight digits keep the last six", "#3B82F6FF", "#82F6FF"},
      {"reading stops at a non-digit", "#3B82ZZ", "#003B82"},
      {"empty", "", "#000000"},
      {"lone hash", "#", "#000000"},
      {"a word", "red", "#000000"},
      {"only one hash is dropped", "##3B82F6", "#000000"},
      {"sign is not a digit", "-3B82F6", "#000000"},
  };
  for (const auto& c : cases) {
    Color color = Color::fromHex(QString::fromLatin1(c.text));
    EXPECT_EQ(color.toHexString(), QString::fromLatin1(c.hex)) << c.name;
    EXPECT_EQ(color.alpha(), 1.0) << c.name;
  }
  // Three digits are not widened to six as in CSS: FFF is the number 000FFF, so red is 00, green
  // is 0F (15 of 255) and blue is FF.
  Color shortText = Color::fromHex("#FFF");
  EXPECT_EQ(shortText.red(), 0.0);
  EXPECT_DOUBLE_EQ(shortText.green(), 15 / 255.0);
  EXPECT_EQ(shortText.blue(), 1.0);
}

TEST(ColorText, RoundsHalvesAwayFromZeroAndDropsAlpha) {
  EXPECT_EQ(Color::fromRgb(0.5, 0.5, 0.5).toHexString(), "#808080");  // 127.5 -> 128
  EXPECT_EQ(Color::fromRgb(1, 0, 0, 0.2).toHexString(), "#FF0000");
  EXPECT_EQ(MarkerPalette::labelFill().toHexString(), "#12141A");
  EXPECT_DOUBLE_EQ(MarkerPalette::labelFill().alpha(), 0.9);
  // Out-of-range components still give two digits per channel.
  EXPECT_EQ(Color::fromRgb(1.2, -0.1, 0.5).toHexString(), "#FF0080");
}

TEST(ColorText, EveryFixedColourRoundTrips) {
  std::vector<Color> all = MarkupColors::presets();
  // begin() and end() come from two separate calls, so border() and dot() must hand out one
  // lasting vector and not a fresh copy on each call.
  all.insert(all.end(), MarkerPalette::border().begin(), MarkerPalette::border().end());
  all.insert(all.end(), MarkerPalette::dot().begin(), MarkerPalette::dot().end());
  all.push_back(MarkerPalette::badgeRing());
  for (const Color& color : all) {
    QString text = color.toHexString();
    EXPECT_TRUE(Color::fromHex(text) == color) << text.toStdString();
    EXPECT_EQ(Color::fromHex(text).toHexString(), text);
  }
}

TEST(ColorText, FixedColourTables) {
  auto texts = [](const std::vector<Color>& colors) {
    QStringList list;
    for (const Color& c : colors) list << c.toHexString();
    return list.join(' ');
  };
  EXPECT_EQ(texts(MarkerPalette::border()),
            "#3B82F6 #8B5CF6 #10B981 #F59E0B #F43F5E #0EA5E9 #F97316 #EC4899");
  EXPECT_EQ(texts(MarkerPalette::dot()),
            "#60A5FA #A78BFA #34D399 #FBBF24 #FB7185 #38BDF8 #FB923C #F472B6");
  EXPECT_EQ(MarkerPalette::badgeRing().toHexString(), "#0B1220");
  EXPECT_EQ(texts(MarkupColors::presets()), "#EF4444 #F59E0B #3B82F6 #10B981 #FFFFFF #000000");
  // The default must be the first preset itself and not just an equal red, or a palette that
  // compares by identity would mark no swatch at the start.
  EXPECT_TRUE(MarkupColors::defaultColor().isSameObject(MarkupColors::presets()[0]));
  EXPECT_EQ(MarkupColors::strokePresets(), (std::vector<double>{3.0, 6.0, 11.0}));
  // Marker 9 wraps round to marker 1's colours.
  EXPECT_EQ(MarkerPalette::border()[(9 - 1) % 8].toHexString(), "#3B82F6");
  EXPECT_EQ(MarkerPalette::dot()[(9 - 1) % 8].toHexString(), "#60A5FA");
}

TEST(ColorIdentity, CopiesKeepItAndColoursMadeAgainDoNot) {
  Color preset = MarkupColors::presets()[2];
  EXPECT_TRUE(preset.isSameObject(MarkupColors::presets()[2]));
  Color again = Color::fromHex(preset.toHexString());
  EXPECT_TRUE(again == preset);
  EXPECT_FALSE(again.isSameObject(preset));
}

TEST(ColorText, DarkTextOnlyOnLightPresets) {
  struct Case {
    const char* hex;
    bool dark;
  } cases[] = {{"#EF4444", false}, {"#F59E0B", true},  {"#3B82F6", false},
               {"#10B981", false}, {"#FFFFFF", true},  {"#000000", false}};
  for (const auto& c : cases)
    EXPECT_EQ(AnnotationRenderer::prefersDarkText(Color::fromHex(c.hex)), c.dark) << c.hex;
  // Luma exactly 0.6 still gives white text.
  EXPECT_FALSE(AnnotationRenderer::prefersDarkText(Color::fromRgb(0.6, 0.6, 0.6)));
  EXPECT_TRUE(AnnotationRenderer::prefersDarkText(Color::fromRgb(0.601, 0.601, 0.601)));
}
