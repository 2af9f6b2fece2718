#pragma once
// The annotate overlay end to end in the private display: a test window as "another
// application", the person's mouse and keys through XTest, a real submit. Shared by the display
// without a compositor (this folder) and the one with xcompmgr (overlay_compositor).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWindow>

#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <memory>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "XTestPerson.h"
#include "annotate/MarkerManager.h"
#include "annotate/OverlayController.h"
#include "annotate/OverlayNSView.h"
#include "annotate/OverlayWindow.h"
#include "widgets/FirstMouseButton.h"
#include "core/Log.h"
#include "core/SendTargets.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/Workspace.h"

// Each folder's executable names its own suite: test names must differ across executables.
#ifndef OVERLAY_X11_SUITE
#define OVERLAY_X11_SUITE OverlayX11Test
#endif

namespace overlay_x11 {

using namespace vm;
using glimmerpad_test::TestWindowProcess;
using glimmerpad_test::waitUntil;

using Person = glimmerpad_test::XTestPerson;

class OVERLAY_X11_SUITE : public ::testing::Test {
 protected:
  void SetUp() override {
    glimmerpad_test::loadTestFonts();
    ASSERT_TRUE(target.start({"--title", "Overlay Target", "--class", "GlimmerTarget",
                              "--geometry", "520x200+160+180", "--text", "HELLO OVERLAY"}));
    state_ = std::make_shared<MarkerManager>(StorageManager::shared(), Preferences::shared());
    controller_ = std::make_unique<OverlayController>(state_, SendTargets::shared());
  }
  void TearDown() override {
    controller().cancelOverlay();
    waitUntil([&] { return !manager().isSubmitting(); }, std::chrono::seconds(20));
    controller_.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  OverlayController& controller() { return *controller_; }
  MarkerManager& manager() { return *state_; }
  OverlayNSView* canvas() {
    return qobject_cast<OverlayNSView*>(controller().overlayWindows().at(0)->contentView());
  }
  // Waits until the first panel holds the X input focus and its canvas the Qt focus.
  bool overlayHasKeyboard() {
    return waitUntil([&] {
      if (controller().overlayWindows().empty()) return false;
      const xcb_window_t panel = xcb_window_t(controller().overlayWindows()[0]->winId());
      return person.focus() == panel && canvas()->hasFocus();
    });
  }
  static QImage screen() {
    const auto displays = DisplayProvider::shared()->displays();
    return ScreenGrabber::shared()->captureDisplay(displays[0].id, displays[0].pixelSize, false);
  }
  static QString newestSession() {
    QDir dir(StorageManager::shared().sessionsDir());
    const auto entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return entries.isEmpty() ? QString() : entries.back().absoluteFilePath();
  }
  // The window's white paper at a root point, and the same under the overlay's dimming.
  static bool isWhite(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }
  static bool isDimmedWhite(QRgb p) {
    return qRed(p) > 200 && qRed(p) < 235 && qAbs(qRed(p) - qBlue(p)) < 6;
  }

  // Drags a region and types its note into the popover that opens, without closing it.
  void dragRegionAndType(QPoint from, QPoint to, const QString& note) {
    const size_t before = manager().markers().size();
    person.drag(from, to);
    ASSERT_TRUE(waitUntil([&] { return manager().markers().size() == before + 1; }));
    ASSERT_TRUE(waitUntil([&] {
      return canvas()->activePopover() && canvas()->activePopover()->isVisible() &&
             canvas()->activePopover()->textView()->hasFocus();
    }));
    person.type(note);
    ASSERT_TRUE(waitUntil(
        [&] { return canvas()->activePopover()->textView()->toPlainText() == note; }));
  }

  // Drags region 1 over the test window and types its label into the popover.
  void markTheTestWindow(const QString& label) {
    dragRegionAndType({180, 200}, {660, 360}, label);
    person.tap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return manager().markers()[0].label == label; }));
    ASSERT_TRUE(overlayHasKeyboard());
  }

  static QString manifestOf(const QString& session) {
    return QString::fromUtf8(glimmerpad_test::readFile(session + "/SESSION.md"));
  }

  void writeArtifact(const QString& name) {
    const QImage shot = screen();
    shot.save(glimmerpad_test::artifactsDir() + "/" + name);
  }

  Person person;
  TestWindowProcess target;

 private:
  std::shared_ptr<MarkerManager> state_;
  std::unique_ptr<OverlayController> controller_;
};

inline QString variant() {
  return CompositorInfo::shared()->isCompositing() ? QStringLiteral("compositor")
                                                   : QStringLiteral("plain");
}

TEST_F(OVERLAY_X11_SUITE, OverlayCoversTheScreenAboveOtherWindowsAndTakesTheKeyboard) {
  const QImage before = screen();
  ASSERT_TRUE(isWhite(before.pixel(400, 330)));
  controller().toggleOverlay();
  ASSERT_EQ(controller().overlayWindows().size(), DisplayProvider::shared()->displays().size());
  ASSERT_TRUE(overlayHasKeyboard());
  // The test window is seen through the dimming: above it, and the same picture as before.
  ASSERT_TRUE(waitUntil([&] { return isDimmedWhite(screen().pixel(400, 330)); }))
      << std::hex << screen().pixel(400, 330);
  // Keys reach the canvas.
  person.tap(XK_m);
  ASSERT_TRUE(waitUntil([&] { return manager().markupMode(); }));
  person.tap(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return controller().overlayWindows().empty(); }));
  ASSERT_TRUE(waitUntil([&] { return isWhite(screen().pixel(400, 330)); }));
}

TEST_F(OVERLAY_X11_SUITE, RegionLabelOcrAndReturnWriteTheSessionAndTheClipboard) {
  LogCapture log;
  controller().toggleOverlay();
  ASSERT_TRUE(overlayHasKeyboard());
  markTheTestWindow("note");

  // Screenshots for review: a region with its label, markup, the toolbar and a popover.
  person.tap(XK_m);
  ASSERT_TRUE(waitUntil([&] { return manager().markupMode(); }));
  manager().setCurrentTool(AnnotationTool::arrow);
  person.drag({800, 520}, {640, 380});
  ASSERT_TRUE(waitUntil([&] { return manager().annotations().size() == 1; }));
  manager().setCurrentTool(AnnotationTool::box);
  person.drag({720, 180}, {900, 300});
  ASSERT_TRUE(waitUntil([&] { return manager().annotations().size() == 2; }));
  person.moveTo({860, 450});
  // Shots once the screen shows the state: the box's red top edge; the region undimmed.
  ASSERT_TRUE(waitUntil([&] {
    const QRgb p = screen().pixel(810, 180);
    return qRed(p) > 200 && qGreen(p) < 120;
  }));
  writeArtifact("overlay-" + variant() + "-markup.png");
  person.tap(XK_b);
  ASSERT_TRUE(waitUntil([&] { return manager().spotlightMode(); }));
  ASSERT_TRUE(waitUntil([&] { return isWhite(screen().pixel(600, 300)); }));
  writeArtifact("overlay-" + variant() + "-spotlight.png");
  person.tap(XK_b);
  ASSERT_TRUE(waitUntil([&] { return !manager().spotlightMode(); }));
  canvas()->showLabelPopover(manager().markers()[0], QPointF(420, 360));
  ASSERT_TRUE(waitUntil([&] {
    auto* popover = canvas()->activePopover();
    const QRect area(popover->mapToGlobal(QPoint(0, 0)), popover->size());
    return popover->isVisible() &&
           qRed(screen().pixel(area.left() + 3, area.center().y())) < 80;  // its dark margin
  }));
  writeArtifact("overlay-" + variant() + "-popover.png");
  canvas()->activePopover()->close();
  person.tap(XK_m);  // markup off: the shapes stay
  ASSERT_TRUE(overlayHasKeyboard());

  person.tap(XK_o);
  ASSERT_TRUE(waitUntil([&] { return manager().ocrMode(); }));
  EXPECT_EQ(canvas()->ocrButton()->text(), "OCR ON (O)");
  person.tap(XK_Return);
  ASSERT_TRUE(waitUntil(
      [&] { return log.contains("glimmerpad: submitted 1 annotation(s). Clipboard updated."); },
      std::chrono::seconds(30)))
      << log.lines().join("\n").toStdString();
  EXPECT_TRUE(controller().overlayWindows().empty());
  EXPECT_TRUE(manager().markers().empty());

  const QString session = newestSession();
  ASSERT_FALSE(session.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(session + "/display-annotated.png"));
  const QImage region(session + "/region-1.png");
  ASSERT_FALSE(region.isNull());
  // Undimmed: the overlay was gone when the display was captured.
  EXPECT_TRUE(isWhite(region.pixel(region.width() - 30, region.height() / 2)))
      << std::hex << region.pixel(region.width() - 30, region.height() / 2);
  const QString ocr = QString::fromUtf8(glimmerpad_test::readFile(session + "/ocr.txt"));
  EXPECT_TRUE(ocr.contains("HELLO OVERLAY")) << ocr.toStdString();
  const QString manifest = QString::fromUtf8(glimmerpad_test::readFile(session + "/SESSION.md"));
  QString heading;
  for (const QString& line : manifest.split('\n'))
    if (line.startsWith("### [1]")) heading = line;
  EXPECT_TRUE(heading.contains("glimmerpad-test-window", Qt::CaseInsensitive) ||
              heading.contains("GlimmerTarget", Qt::CaseInsensitive))
      << heading.toStdString();
  EXPECT_TRUE(manifest.contains("note")) << manifest.toStdString();
  ASSERT_TRUE(waitUntil([] { return QApplication::clipboard()->text().contains("HELLO OVERLAY"); }))
      << QApplication::clipboard()->text().toStdString();
  manager().setOcrMode(false);
}

// The press that ends one note starts the next region at once, and the keys typed next belong to
// the new note, not to the overlay's mode keys (s, o, ...).
TEST_F(OVERLAY_X11_SUITE, APressOutsideANoteClosesItAndStartsTheNextRegion) {
  LogCapture log;
  controller().toggleOverlay();
  ASSERT_TRUE(overlayHasKeyboard());
  dragRegionAndType({180, 200}, {420, 360}, "first");
  dragRegionAndType({460, 200}, {660, 360}, "second");
  ASSERT_EQ(manager().markers().size(), 2u);
  EXPECT_EQ(manager().markers()[0].label, "first");
  person.tap(XK_Return);  // saves the second note
  ASSERT_TRUE(waitUntil([&] { return manager().markers()[1].label == "second"; }));
  ASSERT_TRUE(overlayHasKeyboard());
  EXPECT_FALSE(manager().ocrMode());
  EXPECT_FALSE(manager().directSendMode());
  EXPECT_FALSE(manager().spotlightMode());
  EXPECT_FALSE(manager().markupMode());
  EXPECT_FALSE(manager().imageMode());
  person.tap(XK_Return);  // submits
  ASSERT_TRUE(waitUntil(
      [&] { return log.contains("glimmerpad: submitted 2 annotation(s). Clipboard updated."); },
      std::chrono::seconds(30)))
      << log.lines().join("\n").toStdString();
  const QString manifest = manifestOf(newestSession());
  QStringList headings;
  for (const QString& line : manifest.split('\n'))
    if (line.startsWith("### [")) headings << line;
  ASSERT_EQ(headings.size(), 2) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("**Description:** first\n")) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("**Description:** second\n")) << manifest.toStdString();
}

TEST_F(OVERLAY_X11_SUITE, SendModePastesTheImageIntoTheReceiver) {
  TestWindowProcess receiver;
  ASSERT_TRUE(receiver.start({"--line-edit", "--class", "GlimmerReceiver", "--title", "Receiver",
                              "--geometry", "400x60+700+600"}));
  QString appId;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& app : Workspace::shared()->runningApplications())
      if (app.pid == receiver.pid()) appId = app.appId;
    return !appId.isEmpty();
  }));
  SendTargets::shared().addCustomTarget("Receiver", appId);
  manager().setImageMode(true);  // one image, no metadata text

  controller().toggleOverlay();
  ASSERT_TRUE(overlayHasKeyboard());
  person.tap(XK_s);
  ASSERT_TRUE(waitUntil([&] { return manager().directSendMode(); }));
  ASSERT_TRUE(manager().currentSendTarget());
  EXPECT_EQ(manager().currentSendTarget()->name, "Receiver");
  EXPECT_EQ(canvas()->sendButton()->text(), "Send → Receiver (S)");
  markTheTestWindow("sent");
  person.tap(XK_Return);
  ASSERT_TRUE(receiver.waitForLine("image 480x160", std::chrono::seconds(30)) ||
              !receiver.outputLines().filter(QRegularExpression("^image ")).isEmpty())
      << receiver.outputLines().join("\n").toStdString();
  ASSERT_TRUE(waitUntil([&] { return !manager().isSubmitting(); }, std::chrono::seconds(20)));
  manager().setDirectSend(false);
  manager().setImageMode(false);
  SendTargets::shared().removeCustomTarget(appId);
}

}  // namespace overlay_x11
