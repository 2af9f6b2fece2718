/*
 * Drives the markup palette widget through real mouse events and checks both directions of its
 * link with the store. Taps must write the tool, colour or width to the store, pass colour and
 * width on to the selected shape, and run the change callback. In the other direction, the palette
 * marks its buttons from the store when it is built and again on refresh(), so a test that changes
 * the store's fields later has to call refresh() before looking. The remaining tests cover layout,
 * dragging and clicks that must not take the focus from another window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "FakeMarkupStore.h"
#include "TestEnvironment.h"
#include "core/MarkupColors.h"
#include "widgets/MarkupPalette.h"
#include "core/SystemColors.h"

using namespace vm;
using markup_test::FakeMarkupStore;

namespace {

const std::vector<AnnotationTool> kAnnotateTools{
    AnnotationTool::select, AnnotationTool::region,    AnnotationTool::arrow, AnnotationTool::box,
    AnnotationTool::ellipse, AnnotationTool::highlight, AnnotationTool::text};
const std::vector<AnnotationTool> kPresentTools{
    AnnotationTool::select, AnnotationTool::arrow,     AnnotationTool::box,  AnnotationTool::ellipse,
    AnnotationTool::highlight, AnnotationTool::text,   AnnotationTool::image};

// Makes a 10 by 10 box with a fresh id, the default colour and stroke width 6, so that a tap on
// the blue swatch or the thickest stroke is sure to change it.
Annotation box(QPointF at) {
  return Annotation(QUuid::createUuid(), Annotation::Kind::box, at, at + QPointF(10, 10),
                    MarkupColors::defaultColor(), 6, "", "", QImage(), 0, Annotation::Role::human,
                    false);
}

// Members are initialised in the order they are declared, so store and changes have to stay above
// palette: its constructor is given the store and a callback that captures this and counts in
// changes.
struct PaletteFixture {
  explicit PaletteFixture(const std::vector<AnnotationTool>& tools, bool draggable = false)
      : store(std::make_shared<FakeMarkupStore>()),
        palette(store, [this] { ++changes; }, tools, draggable) {}
  std::shared_ptr<FakeMarkupStore> store;
  int changes = 0;
  MarkupPalette palette;
};

// Needs both signs of selection, the exact blue tint and a background that is not fully
// transparent.
bool looksSelected(const FirstMouseButton* button) {
  return button->look().contentTint == SystemColors::blue().toQColor() &&
         button->look().background.alpha() > 0;
}

}  // namespace

TEST(MarkupPaletteLayout, ButtonsTagsAndSize) {
  PaletteFixture present(kPresentTools);
  EXPECT_EQ(present.palette.size(), QSize(555, 56));
  // The tag belongs to the tool and not to its place in the list: image is at index 6 here but has
  // tag 7.
  EXPECT_EQ(present.palette.toolButtons().at(AnnotationTool::image)->tag(), 7);
  EXPECT_EQ(present.palette.toolButtons().at(AnnotationTool::select)->tag(), 0);
  EXPECT_EQ(present.palette.toolButtons().count(AnnotationTool::region), 0u);
  EXPECT_EQ(present.palette.toolButtons().at(AnnotationTool::select)->geometry(), QRect(10, 12, 32, 32));
  // Tools are laid out 36 points apart, 32 for the button and 4 for the gap, so the seventh starts
  // at 10 + 6 * 36 = 226.
  EXPECT_EQ(present.palette.toolButtons().at(AnnotationTool::image)->geometry(), QRect(226, 12, 32, 32));
  EXPECT_EQ(present.palette.colorButtons().size(), 6u);
  EXPECT_EQ(present.palette.colorButtons()[0]->geometry(), QRect(278, 18, 20, 20));
  EXPECT_EQ(present.palette.strokeButtons().size(), 3u);
  EXPECT_EQ(present.palette.strokeButtons()[0]->geometry(), QRect(450, 12, 30, 32));
  EXPECT_EQ(present.palette.toolButtons().at(AnnotationTool::text)->accessibleName(), "text");
  EXPECT_EQ(present.palette.tools().back(), std::make_pair(AnnotationTool::image, QString("photo")));

  PaletteFixture annotate(kAnnotateTools, true);
  EXPECT_EQ(annotate.palette.toolButtons().at(AnnotationTool::region)->tag(), 1);
  EXPECT_EQ(annotate.palette.toolButtons().at(AnnotationTool::text)->tag(), 6);

  PaletteFixture none({});
  // Without tools the colours move left by the seven missing steps: 278 - 7 * 36 = 26.
  EXPECT_EQ(none.palette.colorButtons()[0]->geometry().x(), 26);
  EXPECT_TRUE(none.palette.toolButtons().empty());
}

TEST(MarkupPaletteTaps, ToolTapSetsTheToolThenCallsBack) {
  PaletteFixture f(kAnnotateTools);
  f.palette.show();
  QTest::mouseClick(f.palette.toolButtons().at(AnnotationTool::ellipse), Qt::LeftButton);
  EXPECT_EQ(f.store->tool, AnnotationTool::ellipse);
  EXPECT_EQ(f.changes, 1);
  // Choosing a tool must leave the shapes alone, so the list is not written at all.
  EXPECT_EQ(f.store->annotationWrites, 0);
}

TEST(MarkupPaletteTaps, ColourAndWidthReachTheSelectedShapeOnly) {
  struct Case {
    const char* name;
    bool select;
    bool staleSelection;
    bool reachesShape;
  } cases[] = {
      {"selected shape", true, false, true},
      {"nothing selected", false, false, false},
      {"selection no longer in the list", false, true, false},
  };
  for (const auto& c : cases) {
    PaletteFixture f(kPresentTools);
    f.palette.show();
    Annotation first = box({0, 0}), second = box({50, 50});
    // Assigned straight to the field so that annotationWrites stays at zero. The first shape is
    // never selected and shows whether a change spreads too far.
    f.store->list = {first, second};
    if (c.select) f.store->selected = second.id;
    // A new id matches neither shape, as when the selected shape has been deleted.
    if (c.staleSelection) f.store->selected = QUuid::createUuid();

    QTest::mouseClick(f.palette.colorButtons()[2], Qt::LeftButton);
    EXPECT_TRUE(f.store->color.isSameObject(MarkupColors::presets()[2])) << c.name;
    QTest::mouseClick(f.palette.strokeButtons()[2], Qt::LeftButton);
    EXPECT_EQ(f.store->strokeWidth, 11.0) << c.name;
    // One callback per tap, whether or not a shape was reached, since the store's own colour and
    // width change in each case.
    EXPECT_EQ(f.changes, 2) << c.name;

    const Annotation& after = f.store->list[1];
    EXPECT_EQ(after.color.isSameObject(MarkupColors::presets()[2]), c.reachesShape) << c.name;
    EXPECT_EQ(after.strokeWidth, c.reachesShape ? 11.0 : 6.0) << c.name;
    // One write for the colour and one for the width. When no shape matches, the list must not be
    // written back, even unchanged.
    EXPECT_EQ(f.store->annotationWrites, c.reachesShape ? 2 : 0) << c.name;
    // Nothing else of any shape changes.
    EXPECT_EQ(after.start, second.start) << c.name;
    EXPECT_TRUE(f.store->list[0].color.isSameObject(first.color)) << c.name;
    EXPECT_EQ(f.store->list[0].strokeWidth, 6.0) << c.name;
  }
}

TEST(MarkupPaletteRefresh, MarksToolColourAndWidthFromTheStore) {
  PaletteFixture f(kPresentTools);
  // The store starts with the region tool, which this palette has no button for.
  for (const auto& [tool, button] : f.palette.toolButtons()) EXPECT_FALSE(looksSelected(button));
  // The fake store starts with the default colour, which is the first preset itself, so that
  // swatch is marked without a refresh().
  EXPECT_EQ(f.palette.colorButtons()[0]->look().borderWidth, 2.5);
  EXPECT_TRUE(looksSelected(f.palette.strokeButtons()[1]));  // 6 points

  f.store->tool = AnnotationTool::image;
  // Swatches are matched by identity, so this equal copy of the green preset must leave all of
  // them unmarked. The width 6.5 likewise lies between presets and marks no stroke button.
  f.store->color = Color::fromHex(MarkupColors::presets()[3].toHexString());  // equal, not the preset
  f.store->strokeWidth = 6.5;
  f.palette.refresh();
  for (const auto& [tool, button] : f.palette.toolButtons())
    EXPECT_EQ(looksSelected(button), tool == AnnotationTool::image) << rawValue(tool).toStdString();
  for (FirstMouseButton* button : f.palette.colorButtons()) EXPECT_EQ(button->look().borderWidth, 0);
  for (FirstMouseButton* button : f.palette.strokeButtons()) EXPECT_FALSE(looksSelected(button));
  EXPECT_EQ(f.palette.toolButtons().at(AnnotationTool::box)->look().contentTint,
            QColor::fromRgbF(0.72, 0.72, 0.72));

  // The same green as before, but now the preset itself, so its swatch gets the border.
  f.store->color = MarkupColors::presets()[3];
  f.store->strokeWidth = 3;
  f.palette.refresh();
  EXPECT_EQ(f.palette.colorButtons()[3]->look().borderWidth, 2.5);
  EXPECT_EQ(f.palette.colorButtons()[0]->look().borderWidth, 0);
  EXPECT_TRUE(looksSelected(f.palette.strokeButtons()[0]));
}

TEST(MarkupPaletteDrag, DraggablePaletteFollowsThePointerExactly) {
  QWidget parent;
  parent.resize(900, 400);
  auto store = std::make_shared<FakeMarkupStore>();
  auto* palette = new MarkupPalette(store, [] {}, kAnnotateTools, true, &parent);
  palette->move(100, 200);
  parent.show();
  // A point on the background, between the first divider and the colours.
  const QPoint background(palette->colorButtons()[0]->geometry().left() - 4, 28);
  // The press must land on the palette itself, because a button under this point would receive it
  // instead of starting a drag.
  ASSERT_EQ(palette->childAt(background), nullptr);
  QTest::mousePress(palette, Qt::LeftButton, {}, background);
  for (int step = 1; step <= 4; ++step) {
    // The palette moves under the pointer, so each event is given in its current frame.
    QPoint inWindow = QPoint(100, 200) + background + QPoint(10 * step, 0);
    QMouseEvent move(QEvent::MouseMove, palette->mapFrom(&parent, inWindow), inWindow,
                     parent.mapToGlobal(inWindow), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the palette has already moved when
    // the next step maps its point.
    QApplication::sendEvent(palette, &move);
  }
  // Four steps of 10 add up to 40, so x goes from 100 to 140 while y stays put. Any drift from
  // measuring against a moved frame would show here.
  EXPECT_EQ(palette->pos(), QPoint(140, 200));
}

TEST(FirstMouseButtonTest, FirstClickOnAnInactiveWindowActsWithoutTakingFocus) {
  QWidget active;
  active.setWindowTitle("active");
  active.resize(200, 100);
  active.show();
  active.activateWindow();
  // Activation goes through the window system and may take effect later, so the test waits for it
  // before showing the palette.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return active.isActiveWindow(); }));

  auto store = std::make_shared<FakeMarkupStore>();
  int changes = 0;
  MarkupPalette palette(store, [&] { ++changes; }, kAnnotateTools, false);
  palette.show();
  // If showing the palette had already activated it, the click below would prove nothing about
  // inactive windows.
  ASSERT_FALSE(palette.isActiveWindow());

  QTest::mouseClick(palette.toolButtons().at(AnnotationTool::arrow), Qt::LeftButton);
  EXPECT_EQ(store->tool, AnnotationTool::arrow);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(active.isActiveWindow());
  EXPECT_EQ(palette.focusWidget(), nullptr);
  for (const auto& [tool, button] : palette.toolButtons()) {
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(button->testAttribute(Qt::WA_ShowWithoutActivating));
  }
}

// Writes build/artifacts/markup-palette.png (the present-and-draw palette with the arrow tool,
// the blue preset and the thickest stroke marked) for a person to look at.
TEST(MarkupPaletteLook, WritesAnImageOfThePalette) {
  QWidget backdrop;
  backdrop.setAutoFillBackground(true);
  QPalette colors;
  colors.setColor(QPalette::Window, QColor("#9CA3AF"));
  backdrop.setPalette(colors);
  backdrop.resize(600, 100);
  auto store = std::make_shared<FakeMarkupStore>();
  // Set before the palette is built, so its buttons are marked from the start and no refresh() is
  // needed.
  store->tool = AnnotationTool::arrow;
  store->color = MarkupColors::presets()[2];
  store->strokeWidth = 11;
  auto* palette = new MarkupPalette(store, [] {}, kPresentTools, false, &backdrop);
  palette->move(22, 20);
  // grab() renders the backdrop with its child widgets, without the window having to be shown.
  QImage image = backdrop.grab().toImage();
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(image.save(glimmerpad_test::artifactsDir() + "/markup-palette.png"));
}
