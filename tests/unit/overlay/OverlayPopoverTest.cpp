// The note popover of a region: Return saves, Shift-Return breaks the line, any close saves.
#include "OverlayFixture.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace overlay_test {
namespace {

// Checks when the text typed in a region's note reaches the marker's label. SetUp draws one region
// on the first display, which opens its note, and each test then types, closes the note in some
// way and reads the label back from the manager. If no note opens, the fatal check in SetUp keeps
// the test body from running with a null pointer.
class OverlayPopoverTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    controller().showOverlay();
    drag(canvas(0), {100, 100}, {300, 250});
    popover = canvas(0)->activePopover();
    ASSERT_TRUE(popover);
  }
  QString label() { return manager().markers()[0].label; }
  // The note opened in SetUp. Once it has closed, a test must ask the canvas for the current one.
  MarkerPopover* popover = nullptr;
};

TEST_F(OverlayPopoverTest, NewRegionsNoteOpensEmptyWithItsHint) {
  EXPECT_EQ(popover->textView()->toPlainText(), "");
  EXPECT_EQ(popover->hintLabel()->text(), "Add a note  ·  Enter to save");
  // Keyboard focus can arrive only after events have been processed, so this waits instead of
  // checking once.
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return popover->textView()->hasFocus(); }));
}

TEST_F(OverlayPopoverTest, ReturnSavesAndShiftReturnBreaksTheLine) {
  auto* text = popover->textView();
  QTest::keyClicks(text, "first");
  QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(popover->isVisible());
  QTest::keyClicks(text, "second");
  QTest::keyClick(text, Qt::Key_Return);
  // The label is read without waiting, so Return must save before the key call ends. Only the
  // closing may take longer.
  EXPECT_EQ(label(), "first\nsecond");
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !canvas(0)->activePopover() || !canvas(0)->activePopover()->isVisible(); }));
  // The canvas takes the keyboard back.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return canvas(0)->hasFocus(); }));
}

TEST_F(OverlayPopoverTest, APressOnTheCanvasSavesTheNoteUnchanged) {
  QTest::keyClicks(popover->textView(), "typed");
  // A click without a drag is too small for a region, so no second note opens and the canvas ends
  // with none.
  QTest::mouseClick(canvas(0), Qt::LeftButton, {}, QPoint(900, 700));
  EXPECT_EQ(label(), "typed");
  EXPECT_FALSE(canvas(0)->activePopover());
}

TEST_F(OverlayPopoverTest, EmptyingARelabelledNoteGivesAnEmptyLabel) {
  popover->close();
  manager().updateLabel(manager().markers()[0].id, "old");
  // This point is on the lower edge of the region, which spans y from 100 to 250.
  QTest::mouseClick(canvas(0), Qt::RightButton, {}, QPoint(200, 250));
  auto* reopened = canvas(0)->activePopover();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->textView()->textCursor().selectedText(), "old");
  // The whole old text is selected, so one Backspace empties it. The empty text must then replace
  // the old label, not be ignored.
  QTest::keyClick(reopened->textView(), Qt::Key_Backspace);
  reopened->close();
  EXPECT_EQ(label(), "");
}

TEST_F(OverlayPopoverTest, OpeningAnotherNoteCommitsTheFirst) {
  QTest::keyClicks(popover->textView(), "one");
  // Starts 100 points to the right of the first region, clear of its border, so it draws a new
  // region instead of moving the old one.
  drag(canvas(0), {400, 100}, {600, 250});
  ASSERT_EQ(manager().markers().size(), 2u);
  EXPECT_EQ(label(), "one");
  EXPECT_NE(canvas(0)->activePopover(), nullptr);
}

// The note floats inside the canvas and grabs nothing: the press that closes it goes on, here on
// the other screen, where it starts the next region.
TEST_F(OverlayPopoverTest, APressOnAnotherScreenSavesTheNoteAndStartsARegionThere) {
  QTest::keyClicks(popover->textView(), "left");
  drag(canvas(1), {100, 100}, {300, 250});
  EXPECT_EQ(label(), "left");
  ASSERT_EQ(manager().markers().size(), 2u);
  // View x 100 on the second display is 1600 + 100 = 1700 in global points.
  EXPECT_EQ(manager().markers()[1].rect, QRectF(1700, 100, 200, 150));
  EXPECT_TRUE(canvas(1)->activePopover());
}

TEST_F(OverlayPopoverTest, EscapeClosesTheNoteAndKeepsTheOverlay) {
  QTest::keyClicks(popover->textView(), "kept");
  // Escape goes to the note and saves it like any other close; neither the region nor the overlay
  // is cancelled.
  key(popover->textView(), Qt::Key_Escape);
  EXPECT_EQ(label(), "kept");
  EXPECT_EQ(controller().overlayWindows().size(), 2u);
  EXPECT_EQ(manager().markers().size(), 1u);
}

TEST_F(OverlayPopoverTest, KeysGoToTheNoteWhileItIsOpen) {
  // On the canvas these two letters would toggle markup and OCR, and Tab could cycle send targets.
  QTest::keyClicks(popover->textView(), "mo");
  QTest::keyClick(popover->textView(), Qt::Key_Tab);
  QTest::keyClick(popover->textView(), Qt::Key_F5);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_FALSE(manager().markupMode());
  EXPECT_FALSE(manager().ocrMode());
  popover->close();
  // Exactly the two letters: Tab and F5 put nothing into the text.
  EXPECT_EQ(label(), "mo");
}

}  // namespace
}  // namespace overlay_test
