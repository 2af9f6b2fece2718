// Mode switches by key and by button, their exclusions, the toolbar titles on every screen, the
// send hint and send-target cycling.
#include "OverlayFixture.h"

#include <QLabel>

#include "widgets/MarkupPalette.h"

namespace overlay_test {
namespace {

// Checks how the overlay's modes switch, exclude each other and show on the toolbars. A test sets
// the manager to a known state, sends a key or a button click to one canvas, then compares the
// manager's modes and the toolbars on the screens. The modes live in the manager that the canvases
// share, so input on one display has to show on the other. Three send targets run from the start,
// because the send titles and the cycling depend on them.
class OverlayModesTest : public OverlayFixture {
 public:
  // Public because the case table outside the class names it. The defaulted comparison lets one
  // check cover all five modes, including those a toggle must leave alone.
  struct Modes {
    bool ocr, image, send, spotlight, markup;
    bool operator==(const Modes&) const = default;
  };

 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    runTargets({0, 1, 2});
  }
  Modes modes() {
    auto& m = manager();
    // Filled by position, so the order here has to match the order of the struct's fields.
    return {m.ocrMode(), m.imageMode(), m.directSendMode(), m.spotlightMode(), m.markupMode()};
  }
  // OCR excludes image-only and send, so it is switched off first and gets its wanted value last,
  // once the two it conflicts with are settled. The last line takes the first running target and
  // needs at least one, which SetUp provides.
  void setModes(const Modes& m) {
    manager().setOcrMode(false);
    manager().setImageMode(m.image);
    manager().setDirectSend(m.send);
    manager().setOcrMode(m.ocr);
    manager().setSpotlightMode(m.spotlight);
    manager().setMarkupMode(m.markup);
    manager().setCurrentSendTarget(SendTargets::shared().runningTargetsOrdered().front());
  }
  // Every screen's toggles read what the manager holds.
  void expectToolbarsShow(const Modes& m, const char* name) {
    for (size_t i = 0; i < controller().overlayWindows().size(); ++i) {
      auto* v = canvas(i);
      EXPECT_EQ(v->ocrButton()->text(), m.ocr ? "OCR ON (O)" : "OCR (O)") << name << i;
      EXPECT_EQ(v->imageButton()->text(), m.image ? "Image Only ON (I)" : "Image Only (I)") << name;
      EXPECT_EQ(v->spotlightButton()->text(), m.spotlight ? "Spotlight ON (B)" : "Spotlight (B)")
          << name;
      EXPECT_EQ(v->markupButton()->text(), m.markup ? "Markup ON (M)" : "Markup (M)") << name;
      EXPECT_EQ(v->ocrButton()->look().contentTint,
                m.ocr ? OverlayNSView::systemYellow() : OverlayNSView::offTint()) << name;
      // This prefix belongs to send mode with a target chosen. Without a running app the title
      // reads differently, so the check relies on the targets started in SetUp.
      EXPECT_EQ(v->sendButton()->text().startsWith("Send → "), m.send) << name;
      // Asks whether the palette would show within its canvas, which does not depend on the window
      // itself being visible.
      EXPECT_EQ(v->markupPalette()->isVisibleTo(v), m.markup) << name;
    }
  }
};

// The key also picks the button when the case uses one.
struct ToggleCase {
  const char* name;
  bool useButton;
  Qt::Key key;
  OverlayModesTest::Modes before;
  OverlayModesTest::Modes after;
};

// Each row gives the full state before and after, so a toggle that touches an unrelated mode fails
// as well. OCR cannot stand beside image-only or send, those two can be on together, and spotlight
// and markup combine with the rest.
TEST_F(OverlayModesTest, TogglesAndExclusionsTable) {
  using M = Modes;
  const ToggleCase cases[] = {
      {"O turns send and image-only off", false, Qt::Key_O, M{false, true, true, false, false},
       M{true, false, false, false, false}},
      {"OCR button the same", true, Qt::Key_O, M{false, true, true, false, false},
       M{true, false, false, false, false}},
      {"O again turns OCR off only", false, Qt::Key_O, M{true, false, false, false, false},
       M{false, false, false, false, false}},
      {"I keeps send, drops OCR", false, Qt::Key_I, M{true, false, false, false, false},
       M{false, true, false, false, false}},
      {"I with send on keeps send", false, Qt::Key_I, M{false, false, true, false, false},
       M{false, true, true, false, false}},
      {"S with image-only keeps it", false, Qt::Key_S, M{false, true, false, false, false},
       M{false, true, true, false, false}},
      {"S drops OCR", true, Qt::Key_S, M{true, false, false, false, false},
       M{false, false, true, false, false}},
      {"B goes with everything", false, Qt::Key_B, M{false, true, true, false, false},
       M{false, true, true, true, false}},
      {"M goes with everything", false, Qt::Key_M, M{true, false, false, true, false},
       M{true, false, false, true, true}},
      {"M button off", true, Qt::Key_M, M{false, false, false, false, true},
       M{false, false, false, false, false}},
  };
  controller().showOverlay();
  for (const auto& c : cases) {
    setModes(c.before);
    // Input goes to the second screen while the toolbars are checked on both, which shows that the
    // change reaches the other canvas.
    auto* v = canvas(1);
    if (c.useButton) {
      FirstMouseButton* button = c.key == Qt::Key_O   ? v->ocrButton()
                                 : c.key == Qt::Key_S ? v->sendButton()
                                                      : v->markupButton();
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      key(v, c.key);
    }
    EXPECT_EQ(modes(), c.after) << c.name;
    expectToolbarsShow(c.after, c.name);
  }
}

// Turning markup on replaces the region tool with select but keeps a drawing tool that is already
// chosen. Turning it off goes back to the region tool and drops the annotation selection.
TEST_F(OverlayModesTest, MarkupSwitchesTheTool) {
  controller().showOverlay();
  key(canvas(0), Qt::Key_M);
  EXPECT_EQ(manager().currentTool(), AnnotationTool::select);
  key(canvas(0), Qt::Key_M);
  EXPECT_EQ(manager().currentTool(), AnnotationTool::region);
  manager().setCurrentTool(AnnotationTool::arrow);
  // The id matches no annotation. It only has to be set, so that its clearing can be seen.
  manager().setSelectedAnnotationId(QUuid::createUuid());
  key(canvas(0), Qt::Key_M);
  EXPECT_EQ(manager().currentTool(), AnnotationTool::arrow);
  key(canvas(0), Qt::Key_M);
  EXPECT_EQ(manager().currentTool(), AnnotationTool::region);
  EXPECT_FALSE(manager().selectedAnnotationId());
}

TEST_F(OverlayModesTest, SpotlightClearsEveryPanelsOwnDimming) {
  controller().showOverlay();
  QTest::mouseClick(canvas(0)->spotlightButton(), Qt::LeftButton);
  for (auto* w : controller().overlayWindows()) EXPECT_EQ(w->backgroundColor().alpha(), 0);
  // Switched off from the other screen than the one that switched it on, and both panels must get
  // their dimming back.
  key(canvas(1), Qt::Key_B);
  for (auto* w : controller().overlayWindows())
    EXPECT_EQ(w->backgroundColor(), OverlayWindow::baseDimming());
}

TEST_F(OverlayModesTest, SendTitleHintAndTargetCyclingKeys) {
  manager().setDirectSend(true);
  controller().showOverlay();
  const auto allowed = SendTargets::shared().runningAllowed();
  ASSERT_EQ(allowed.size(), 3u);
  // Index of the current target among the allowed ones. A target that is not in the list gives 3,
  // which no expected value can equal.
  auto position = [&] {
    auto it = std::find(allowed.begin(), allowed.end(), *manager().currentSendTarget());
    return int(it - allowed.begin());
  };
  auto* v = canvas(0);
  // Read instead of assumed to be 0, so the test does not depend on which target is chosen first.
  const int start = position();
  struct Step { Qt::Key key; Qt::KeyboardModifiers modifiers; int delta; };
  // Shift-Tab steps forward just like Tab; only A and Left go back.
  const Step steps[] = {{Qt::Key_Tab, {}, 1},   {Qt::Key_D, {}, 1},
                        {Qt::Key_Right, {}, 1}, {Qt::Key_Backtab, Qt::ShiftModifier, 1},
                        {Qt::Key_A, {}, -1},    {Qt::Key_Left, {}, -1}};
  int expected = start;
  for (const auto& s : steps) {
    key(v, s.key, s.modifiers);
    // The remainder of a negative number is negative in C++, hence the added 3: from 0 one step
    // back gives -1, then 2. Starting at 0 the steps visit 1, 2, 0, 1, 0, 2, so the list wraps in
    // both directions.
    expected = ((expected + s.delta) % 3 + 3) % 3;
    ASSERT_EQ(position(), expected) << QTest::toString(s.key);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(canvas(i)->sendButton()->text(),
                "Send → " + manager().currentSendTarget()->name + " (S)");
      EXPECT_FALSE(canvas(i)->sendHintLabel()->isHidden());
      // The hint counts from one, so position 2 reads 3/3.
      EXPECT_EQ(canvas(i)->sendHintLabel()->text(),
                QString("◂ A · D ▸  switch app  ·  %1/3").arg(expected + 1));
    }
  }
  // Off: the keys do nothing.
  key(v, Qt::Key_S);
  const auto before = manager().currentSendTarget();
  key(v, Qt::Key_Tab);
  key(v, Qt::Key_A);
  EXPECT_EQ(manager().currentSendTarget(), before);
  EXPECT_EQ(v->sendButton()->text(), "Send (S)");
  EXPECT_TRUE(v->sendHintLabel()->isHidden());
}

TEST_F(OverlayModesTest, SendWithoutRunningTargetsOrWithTheFeatureOff) {
  // A new fake desktop replaces the one from SetUp and its running applications. It has to be in
  // place before the overlay is shown, and with one display only canvas 0 may be used.
  desktop = FakeDesktop::install();
  desktop->addDisplay(1, kPrimary);
  controller().showOverlay();
  key(canvas(0), Qt::Key_S);
  EXPECT_EQ(canvas(0)->sendButton()->text(), "Send: no app (S)");
  EXPECT_EQ(canvas(0)->sendButton()->look().contentTint, QColor::fromRgbF(0.45f, 0.45f, 0.45f));
  EXPECT_TRUE(canvas(0)->sendHintLabel()->isHidden());
  SendTargets::shared().setFeatureEnabled(false);
  // With the feature off the button hides, yet the manager still accepts and keeps the mode.
  manager().setDirectSend(true);
  EXPECT_TRUE(canvas(0)->sendButton()->isHidden());
  EXPECT_TRUE(manager().directSendMode());
  // The targets object is shared beyond this test, so the switch must go back on. The checks above
  // are non-fatal, so a failure there still reaches this line.
  SendTargets::shared().setFeatureEnabled(true);
}

TEST_F(OverlayModesTest, AColourChosenOnOneScreenShowsOnEvery) {
  controller().showOverlay();
  key(canvas(0), Qt::Key_M);
  auto* palette = canvas(1)->markupPalette();
  ASSERT_GE(palette->colorButtons().size(), 2u);
  QTest::mouseClick(palette->colorButtons()[1], Qt::LeftButton);
  // The click was on the second screen's palette, so a matching look here means the choice
  // travelled between canvases.
  EXPECT_EQ(canvas(0)->markupPalette()->colorButtons()[1]->look(),
            palette->colorButtons()[1]->look());
  EXPECT_NE(canvas(0)->markupPalette()->colorButtons()[0]->look(),
            palette->colorButtons()[1]->look());
}

TEST_F(OverlayModesTest, ToolbarSitsCentredNearTheBottomAndSubmitFollowsTheRegions) {
  controller().showOverlay();
  auto* v = canvas(0);
  // The bar is 1170 wide, so half of it, 585, left of the middle at 800 puts it at x = 215. It is
  // 44 high and ends 20 points above the lower edge, with its top at 836.
  EXPECT_EQ(v->bottomBar()->geometry(), QRect(800 - 585, 900 - 20 - 44, 1170, 44));
  EXPECT_EQ(v->markupPalette()->geometry().center().x(), 800);
  // QRect's bottom() is one less than top plus height, hence the 1. The palette ends at 822, which
  // leaves 14 points above the bar.
  EXPECT_EQ(v->markupPalette()->geometry().bottom() + 1, 900 - 78);
  // Renders the canvas at once instead of waiting for a paint event, so state that depends on
  // painting is current for the checks below.
  v->grab();
  EXPECT_TRUE(v->submitButton()->isHidden());
  EXPECT_EQ(v->instructionText(), "  Drag to mark a region  •  Cancel (esc)  ");
  addRegion(v, {100, 100}, {300, 300});
  v->grab();
  EXPECT_FALSE(v->submitButton()->isHidden());
  EXPECT_EQ(v->instructionText(),
            "  1 region(s)  •  Drag to add more  •  Edge moves · corner resizes  •  Right-click to "
            "label  •  Delete to undo  •  Submit (enter)  ");
  // The region drawn before still counts in OCR mode, but the hints for moving, resizing and
  // labelling go away.
  manager().setOcrMode(true);
  addRegion(v, {400, 100}, {500, 300});
  EXPECT_EQ(v->instructionText(),
            "  OCR · 2 region(s)  •  Drag to add more  •  Delete to undo  •  Submit (enter)  ");
}

}  // namespace
}  // namespace overlay_test
