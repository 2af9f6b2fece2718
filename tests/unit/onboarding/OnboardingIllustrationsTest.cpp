// The set-up wizard's drawings: the band they sit in, where their marks land (probed in the
// pixels), the blur of the spotlight tile, the pin arrow's alignment, and light and dark
// palettes. Every drawing is also written to build/artifacts to be looked at.
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "DesktopPalettes.h"
#include "TestEnvironment.h"
#include "onboarding/OnboardingIllustrations.h"
#include "onboarding/OnboardingTheme.h"
#include "onboarding/ShortcutKeys.h"

namespace vm {
namespace {

// The width of the wizard's page column (the 580-point window less 36 on each side).
constexpr int kColumnWidth = 508;

struct Drawing {
  const char* name;
  std::function<IllustrationCanvas*()> make;
};

const std::vector<Drawing>& drawings() {
  static const std::vector<Drawing> all = {
      {"pin-basics", [] { return new PinBasicsIllustration; }},
      {"spotlight", [] { return new SpotlightIllustration; }},
      {"ocr", [] { return new OCRIllustration; }},
      {"recording", [] { return new RecordingIllustration; }},
      {"present-draw", [] { return new PresentDrawIllustration; }},
      {"agent-loop", [] { return new AgentLoopIllustration; }},
      {"menu-bar-hint", [] { return new MenuBarHintIllustration(26, 14); }},
  };
  return all;
}

QImage render(QWidget& widget, QSize size, qreal ratio = 1) {
  widget.resize(size);
  QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // Only what the widget paints itself, not the page behind it.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QImage renderInColumn(QWidget& widget) { return render(widget, QSize(kColumnWidth, 150)); }

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Bounds of the pixels within `tolerance` of `colour`, inside `area` (the whole image when empty).
QRect boundsOf(const QImage& image, QColor colour, int tolerance, QRect area = {}) {
  if (area.isEmpty()) area = image.rect();
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (near(QColor::fromRgba(image.pixel(x, y)), colour, tolerance)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

QPointF centreOf(const QRect& r) { return QRectF(r).center(); }

QColor over(QColor top, qreal alpha, QColor below) {
  return QColor::fromRgbF(float(top.redF() * alpha + below.redF() * (1 - alpha)),
                          float(top.greenF() * alpha + below.greenF() * (1 - alpha)),
                          float(top.blueF() * alpha + below.blueF() * (1 - alpha)));
}

QColor windowColour() { return QApplication::palette().color(QPalette::Window); }

// The centre of a mock window of `size`, found from the round backing of its close button (12
// across, 8 in from the right, centred in a title bar 20 high): the text colour at 12 % on the
// window colour, where that colour fills a pixel and its four neighbours (an edge's smoothing
// passes through the colour too, but only for a pixel).
QPointF mockWindowCentre(const QImage& image, QSizeF size) {
  const QColor backing = over(QApplication::palette().color(QPalette::WindowText), 0.12, windowColour());
  auto is = [&](int x, int y) {
    return image.rect().contains(x, y) && near(QColor::fromRgba(image.pixel(x, y)), backing, 2);
  };
  QRect button;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (is(x, y) && is(x - 1, y) && is(x + 1, y) && is(x, y - 1) && is(x, y + 1)) button |= QRect(x, y, 1, 1);
  EXPECT_NEAR(button.width(), 10, 2);
  EXPECT_NEAR(button.height(), 10, 2);
  return centreOf(button) + QPointF(-(size.width() / 2 - 8 - 6), size.height() / 2 - 10);
}

QColor at(const QImage& image, QPointF point) {
  return QColor::fromRgba(image.pixel(int(std::floor(point.x())), int(std::floor(point.y()))));
}

using glimmerpad_test::PaletteScope;
QPalette darkPalette() { return glimmerpad_test::darkDesktopPalette(); }

TEST(OnboardingIllustrations, EachIsABand150HighAcrossItsWholeColumn) {
  for (const Drawing& drawing : drawings()) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    IllustrationCanvas* canvas = drawing.make();
    layout->addWidget(canvas);
    layout->addStretch();
    column.resize(kColumnWidth, 600);
    column.show();
    QApplication::processEvents();
    EXPECT_EQ(canvas->size(), QSize(kColumnWidth, 150)) << drawing.name;
    // The drawing fits the column: its narrowest is no wider than the column.
    EXPECT_LE(canvas->minimumSizeHint().width(), kColumnWidth) << drawing.name;

    // The panel fill inside the rounded border, the hairline on the edge, the page outside
    // the rounded corner.
    const QImage image = renderInColumn(*canvas);
    EXPECT_EQ(at(image, {6, 75}), OnboardingTheme::panel()) << drawing.name;
    EXPECT_NE(at(image, {0, 75}), OnboardingTheme::panel()) << drawing.name;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << drawing.name;
  }
}

TEST(OnboardingIllustrations, MarksLandWhereTheyArePlacedInTheirMockWindows) {
  const QColor marker = OnboardingTheme::marker();
  const QColor accent = OnboardingTheme::accent();
  struct Probe {
    QPointF offset;  // from the mock window's centre, y down
    QColor colour;
    const char* what;
  };
  struct Case {
    const char* name;
    std::function<IllustrationCanvas*()> make;
    QSizeF window;
    std::vector<Probe> probes;
    // The window is the drawing's only piece, so it sits in the band's middle (found so where
    // marks cover its title-bar dots).
    bool centredInBand = false;
  };
  const Case cases[] = {
      {"pin basics",
       [] { return new PinBasicsIllustration; },
       {200, 110},
       // The badge: a circle of 22 centred 58 right and 12 up; its "1" sits in the middle.
       {{{58 - 8, -12}, marker, "badge left of its digit"},
        {{58 + 8, -12}, marker, "badge right of its digit"},
        {{58, -12 - 8}, marker, "badge above its digit"},
        // The dashed region's left edge (92 x 54 centred at 12, 14), on a dash.
        {{12 - 46, 14 - 27 + 2}, accent, "region's left edge"}}},
      {"recording",
       [] { return new RecordingIllustration; },
       {190, 108},
       {{{-95, 0}, marker, "border on the left edge"},
        {{0, 54 - 0.5}, marker, "border on the bottom edge"},
        // The camera bubble's white ring, 15 right of its centre at (76, 36).
        {{76 + 14.5, 36}, Qt::white, "camera ring"}},
       true},
      {"present and draw",
       [] { return new PresentDrawIllustration; },
       {240, 84},
       {{{-54 - 31, 8}, marker, "box's left edge"},
        {{-54, 8 + 14 - 0.5}, marker, "box's bottom edge"}}},
      {"agent loop",
       [] { return new AgentLoopIllustration; },
       {300, 108},
       {{{-78 - 37, 12}, accent, "agent's box left edge"},
        {{-78 + 37 - 0.5, 12}, accent, "agent's box right edge"}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<IllustrationCanvas> canvas(c.make());
    const QImage image = renderInColumn(*canvas);
    const QPointF centre =
        c.centredInBand ? QPointF(kColumnWidth / 2, 75) : mockWindowCentre(image, c.window);
    for (const Probe& probe : c.probes) {
      EXPECT_TRUE(near(at(image, centre + probe.offset), probe.colour, 12))
          << c.name << ": " << probe.what << " is "
          << at(image, centre + probe.offset).name().toStdString();
    }
  }
}

TEST(OnboardingIllustrations, OnlyTheAfterTilesGradientIsBlurredAndItStaysInsideTheTile) {
  SpotlightIllustration spotlight;
  const QImage image = renderInColumn(spotlight);
  const QColor marker = OnboardingTheme::marker();
  const QColor panel = OnboardingTheme::panel();
  const int middle = kColumnWidth / 2;  // the arrow between the tiles
  const QRect beforeCard = boundsOf(image, marker, 6, QRect(0, 0, middle, 150));
  const QRect afterCard = boundsOf(image, marker, 6, QRect(middle, 0, middle, 150));
  ASSERT_FALSE(beforeCard.isEmpty());
  ASSERT_FALSE(afterCard.isEmpty());

  // Both cards are sharp: 34 x 24 plus their 2-wide outline, the same in both tiles.
  for (const QRect& card : {beforeCard, afterCard}) {
    EXPECT_NEAR(card.width(), 36, 1);
    EXPECT_NEAR(card.height(), 26, 1);
    EXPECT_TRUE(near(at(image, centreOf(card)), over(Qt::white, 0.95, panel), 8)) << "card fill";
  }
  EXPECT_EQ(beforeCard.size(), afterCard.size());

  // Each tile is 96 x 64 with the card centred 14 right of and 6 above its centre.
  for (const QRect& card : {beforeCard, afterCard}) {
    const QPointF tileCentre = centreOf(card) - QPointF(14, -6);
    const QPointF leftEdge = tileCentre + QPointF(-48 + 1, 0);
    const QPointF inside = tileCentre + QPointF(-30, 0);
    const QPointF outside = tileCentre + QPointF(-48 - 2, 0);
    const QPointF corner = tileCentre + QPointF(-48, -32);
    const bool blurred = card == afterCard;
    // Nothing leaks past the tile's edge or into its rounded corner.
    EXPECT_EQ(at(image, outside), panel) << (blurred ? "after" : "before");
    EXPECT_EQ(at(image, corner), panel) << (blurred ? "after" : "before");
    // Inside, away from the edges, the gradient looks the same either way; at the edge the
    // blurred one fades towards the panel.
    const QColor edge = at(image, leftEdge);
    const QColor deep = at(image, inside);
    const int edgeShift = std::abs(edge.blue() - panel.blue()) + std::abs(edge.red() - panel.red());
    const int deepShift = std::abs(deep.blue() - panel.blue()) + std::abs(deep.red() - panel.red());
    if (blurred) {
      EXPECT_LT(edgeShift * 10, deepShift * 7) << "the blurred edge fades";
    } else {
      EXPECT_GT(edgeShift * 10, deepShift * 9) << "the sharp edge is as strong as the inside";
    }
  }
  // The two tiles' insides agree: the blur softens edges, it does not change the colours.
  const QColor beforeInside = at(image, centreOf(beforeCard) - QPointF(14, -6) + QPointF(-30, 10));
  const QColor afterInside = at(image, centreOf(afterCard) - QPointF(14, -6) + QPointF(-30, 10));
  EXPECT_TRUE(near(beforeInside, afterInside, 10))
      << beforeInside.name().toStdString() << " vs " << afterInside.name().toStdString();
}

TEST(OnboardingIllustrations, PinArrowStandsUnderThePinForAnySlots) {
  const QColor accent = OnboardingTheme::accent();
  const QColor circle = over(accent, 0.18, windowColour());
  struct Case {
    qreal pinSlot;
    qreal clockSlot;
  };
  for (const Case c : {Case{26, 14}, Case{40, 14}, Case{26, 60}, Case{20, 4}, Case{32, 90}}) {
    MenuBarHintIllustration hint(c.pinSlot, c.clockSlot);
    const QImage image = renderInColumn(hint);
    const std::string name =
        "pin " + std::to_string(int(c.pinSlot)) + ", clock " + std::to_string(int(c.clockSlot));
    // The pin's circle fills its slot (a slot taller than the 30-high bar overflows it, where
    // its colour is mixed with the panel's instead).
    const QRect pin = boundsOf(image, circle, 3);
    ASSERT_FALSE(pin.isEmpty()) << name;
    EXPECT_NEAR(pin.width(), c.pinSlot, 1.5) << name;
    if (c.pinSlot < 30) {
      EXPECT_NEAR(pin.height(), c.pinSlot, 1.5) << name;
    }
    // The arrow (accent, below the menu bar) has the pin's centre line.
    const QRect arrow = boundsOf(image, accent, 12, QRect(0, pin.bottom() + 6, kColumnWidth, 40));
    ASSERT_FALSE(arrow.isEmpty()) << name;
    EXPECT_NEAR(centreOf(arrow).x(), centreOf(pin).x(), 1.0) << name;
    // The menu bar spans the column: the pin sits the clock's slot and three gaps of 14 from
    // the band's right edge.
    EXPECT_NEAR(pin.right() + 1, kColumnWidth - 14 - 14 - c.clockSlot - 14, 1.5) << name;
  }
}

TEST(OnboardingIllustrations, ADarkPaletteRecoloursPanelAndHairlinesButNotAccentAndMarker) {
  struct Look {
    QImage drawing;
    QImage keys;
    QPointF windowCentre;
  };
  const auto look = [] {
    PinBasicsIllustration pinBasics;
    ShortcutKeys keys({QStringLiteral("⌘")});
    keys.adjustSize();
    Look result;
    result.drawing = renderInColumn(pinBasics);
    result.keys = render(keys, keys.size());
    result.windowCentre = mockWindowCentre(result.drawing, QSizeF(200, 110));
    return result;
  };
  const Look light = look();
  Look dark;
  {
    PaletteScope scope(darkPalette());
    dark = look();
  }
  const QColor darkBase = darkPalette().color(QPalette::Base);
  EXPECT_EQ(at(light.drawing, {6, 75}), QApplication::palette().color(QPalette::Base));
  EXPECT_EQ(at(dark.drawing, {6, 75}), darkBase) << "panel fill";
  EXPECT_NE(at(light.drawing, {0, 75}), at(dark.drawing, {0, 75})) << "panel hairline";
  // The mock window's body, below its title bar and clear of the marks.
  const QPointF body(-80, 35);
  EXPECT_EQ(at(light.drawing, light.windowCentre + body), windowColour());
  EXPECT_EQ(at(dark.drawing, dark.windowCentre + body), darkPalette().color(QPalette::Window));
  // The key cap's fill, left of its sign.
  EXPECT_NE(at(light.keys, {6, 15}), at(dark.keys, {6, 15})) << "key cap fill";
  EXPECT_EQ(at(dark.keys, {6, 15}), darkPalette().color(QPalette::Button));
  // The marker badge and the accent of the region are the same in both.
  const QPointF badge = QPointF(58 - 8, -12);
  EXPECT_TRUE(near(at(light.drawing, light.windowCentre + badge), OnboardingTheme::marker(), 1));
  EXPECT_TRUE(near(at(dark.drawing, dark.windowCentre + badge), OnboardingTheme::marker(), 1));
  const QRect lightAccent = boundsOf(light.drawing, OnboardingTheme::accent(), 2);
  const QRect darkAccent = boundsOf(dark.drawing, OnboardingTheme::accent(), 2);
  EXPECT_FALSE(lightAccent.isEmpty());
  EXPECT_EQ(lightAccent, darkAccent);
}

// Not a check: every drawing, light and dark, at twice the size, for a person to look at.
TEST(OnboardingIllustrations, WritesEveryDrawingToArtifacts) {
  const auto sheet = [](const char* look) {
    QWidget column;
    column.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(36, 18, 36, 18);
    layout->setSpacing(14);
    for (const Drawing& drawing : drawings()) {
      std::unique_ptr<IllustrationCanvas> single(drawing.make());
      EXPECT_TRUE(render(*single, QSize(kColumnWidth, 150), 2)
                      .save(glimmerpad_test::artifactsDir() + "/onboarding-illustration-" +
                            drawing.name + "-" + look + ".png"));
      layout->addWidget(drawing.make());
    }
    auto* keys = new QWidget;
    auto* keyRow = new QHBoxLayout(keys);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(24);
    for (const QStringList& shortcut : {QStringList{"⌘", "⇧", "1"}, QStringList{"⌃", "⌥", "P"},
                                        QStringList{"Drag"}, QStringList{"O"}})
      keyRow->addWidget(new ShortcutKeys(shortcut));
    keyRow->addStretch();
    layout->addWidget(keys);
    column.setAutoFillBackground(true);
    const QImage image = render(column, QSize(kColumnWidth + 72, column.sizeHint().height()), 2);
    EXPECT_TRUE(
        image.save(glimmerpad_test::artifactsDir() + "/onboarding-illustrations-" + look + ".png"));
  };
  sheet("light");
  PaletteScope scope(darkPalette());
  sheet("dark");
}

}  // namespace
}  // namespace vm
