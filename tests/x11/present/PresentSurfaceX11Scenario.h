#pragma once
// Present-and-draw mode end to end in a private display: canvases on every screen, the person's
// mouse and keys through XTest, click-through to a test window below, a real save and a real
// review. Shared by the plain display (this folder), the one with a compositor
// (present_compositor) and the one with two monitors (monitors_present).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QLineEdit>
#include <QWindow>

#include <X11/keysym.h>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "XTestPerson.h"
#include "widgets/FirstMouseButton.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "platform/Clipboard.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "present/ImageFileDialog.h"
#include "present/PalettePanelContentView.h"
#include "present/PresentCanvasView.h"
#include "present/PresentCanvasWindow.h"
#include "present/PresentDrawController.h"
#include "present/PresentPalettePanel.h"
#include "present/PresentSessionFiles.h"
#include "widgets/ToastWindow.h"

#ifndef PRESENT_X11_SUITE
#define PRESENT_X11_SUITE PresentSurfaceX11Test
#endif

namespace present_x11 {

using namespace vm;
using glimmerpad_test::TestWindowProcess;
using glimmerpad_test::waitUntil;

inline QString variant() {
  const QString base = CompositorInfo::shared()->isCompositing() ? QStringLiteral("compositor")
                                                                 : QStringLiteral("plain");
  return DisplayProvider::shared()->displays().size() > 1 ? base + QStringLiteral("-two-monitors")
                                                          : base;
}

class PRESENT_X11_SUITE : public ::testing::Test {
 protected:
  void SetUp() override {
    glimmerpad_test::loadTestFonts();
    displays = DisplayProvider::shared()->displays();
    ASSERT_FALSE(displays.empty()) << "no X display";
    // "Another application" on the primary screen, telling every click it receives.
    const QPoint at = root(QPointF(120, 140));
    ASSERT_TRUE(target.start({"--title", "Present Target", "--class", "GlimmerTarget", "--geometry",
                              QStringLiteral("480x260+%1+%2").arg(at.x()).arg(at.y()),
                              "--report-clicks"}));
    controller = std::make_unique<PresentDrawController>(StorageManager::shared(), KeyboardShortcuts::shared());
  }
  void TearDown() override {
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  // A global point as a root window point: global points start at the primary screen's corner.
  static QPoint root(QPointF global) {
    QPoint origin;
    if (QScreen* primary = QGuiApplication::primaryScreen()) origin = primary->geometry().topLeft();
    return global.toPoint() + origin;
  }
  // One pixel of the screen as it shows now (our windows included), at a global point.
  QColor screenPixel(QPointF global) const {
    for (const auto& display : displays) {
      if (!display.frame.contains(global)) continue;
      const QPointF local = global - display.frame.topLeft();
      return ScreenGrabber::shared()
          ->captureDisplayRect(display.id, QRectF(local, QSizeF(1, 1)), QSize(1, 1), false)
          .pixelColor(0, 0);
    }
    return QColor();
  }
  void writeArtifact(const QString& name) const {
    for (size_t i = 0; i < displays.size(); ++i) {
      const QImage shot = ScreenGrabber::shared()->captureDisplay(displays[i].id,
                                                                  displays[i].pixelSize, false);
      shot.save(glimmerpad_test::artifactsDir() + "/" + name +
                (displays.size() > 1 ? QStringLiteral("-screen%1").arg(i + 1) : QString()) + ".png");
    }
  }

  // Every screen has its canvas on the screen, and the toolbar has the keyboard.
  bool modeIsUp() {
    return waitUntil([&] {
      if (controller->canvasWindows().size() != displays.size() || !controller->palettePanel())
        return false;
      for (auto* window : controller->canvasWindows())
        if (!window->windowHandle() || !window->windowHandle()->isExposed()) return false;
      auto* toolbar = controller->palettePanel();
      return person.focus() == xcb_window_t(toolbar->winId()) &&
             toolbar->contentView()->hasFocus();
    });
  }
  PresentDrawModel& model() { return controller->model(); }
  bool idle() {
    return waitUntil([&] { return !controller->isSaving(); }, std::chrono::seconds(20));
  }
  static std::optional<PresentSessionBundle> record(const QString& dir) {
    QFile file(dir + "/" + PresentSessionFiles::record());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return PresentSessionBundle::decode(file.readAll());
  }
  QPoint centreOf(QWidget* button) const {
    return button->mapToGlobal(button->rect().center());
  }

  std::vector<PlatformDisplay> displays;
  glimmerpad_test::XTestPerson person;
  TestWindowProcess target;
  std::unique_ptr<PresentDrawController> controller;
};

// Pixels of two pictures of one size that differ by more than a little in some channel, with
// the rectangle they span; pixels in `ignored` are not compared.
struct PictureDifference {
  int count = 0;
  QRect area;
};
inline PictureDifference differenceOf(const QImage& a, const QImage& b, const QRegion& ignored = {}) {
  PictureDifference difference;
  if (a.size() != b.size()) return {a.width() * a.height(), a.rect()};
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      if (ignored.contains(QPoint(col, row))) continue;
      if (qAbs(qRed(p[col]) - qRed(q[col])) > 8 || qAbs(qGreen(p[col]) - qGreen(q[col])) > 8 ||
          qAbs(qBlue(p[col]) - qBlue(q[col])) > 8) {
        ++difference.count;
        difference.area |= QRect(col, row, 1, 1);
      }
    }
  }
  return difference;
}

TEST_F(PRESENT_X11_SUITE, ADragDrawsAnArrowAndReturnSavesItInGlobalPoints) {
  // The last screen as it is before the mode opens: what a snapshot's clean picture must show
  // (notices of earlier tests gone: they are ours too).
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<ToastWindow*>(widget)) delete widget;
  const PlatformDisplay& last = displays.back();
  ASSERT_TRUE(waitUntil([&] {
    QApplication::processEvents();
    const QImage shown = ScreenGrabber::shared()->captureDisplay(last.id, last.pixelSize, false);
    return shown.pixelColor(last.pixelSize.width() / 2, 20) == shown.pixelColor(4, 20);
  })) << "a notice is still on the screen";
  const QImage beforeMode = ScreenGrabber::shared()->captureDisplay(last.id, last.pixelSize, false);
  controller->toggle();
  ASSERT_TRUE(modeIsUp());
  for (size_t i = 0; i < displays.size(); ++i) {
    auto* window = controller->canvasWindows()[i];
    EXPECT_EQ(window->geometry(), UnmanagedPanel::qtGeometryOf(displays[i].frame));
  }

  // On the last screen: with two monitors, the one that is not the primary.
  const QRectF frame = displays.back().frame;
  const QPointF from = frame.topLeft() + QPointF(160, 420);
  const QPointF to = from + QPointF(260, -120);
  const QPointF middle = (from + to) / 2;
  const QColor before = screenPixel(middle);
  person.drag(root(from), root(to));
  ASSERT_TRUE(waitUntil([&] { return model().annotations().size() == 1; }));
  const Annotation arrow = model().annotations()[0];
  EXPECT_EQ(arrow.kind, Annotation::Kind::arrow);
  EXPECT_EQ(arrow.start, from);
  EXPECT_EQ(arrow.end, to);
  ASSERT_TRUE(waitUntil([&] { return screenPixel(middle) != before; }))
      << "the arrow does not show on the screen";
  writeArtifact("present-arrow-" + variant());

  person.tap(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return controller->loadedSessionDir().has_value(); },
                        std::chrono::seconds(20)));
  ASSERT_TRUE(idle());
  const QString dir = *controller->loadedSessionDir();
  const auto bundle = record(dir);
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->strokes.size(), 1u);
  EXPECT_EQ(bundle->strokes[0].kind, QStringLiteral("arrow"));
  EXPECT_EQ(bundle->strokes[0].startAbs, from);
  EXPECT_EQ(bundle->strokes[0].endAbs, to);
  EXPECT_EQ(bundle->strokes[0].displayIndex, int64_t(displays.size() - 1));

  // The baked image shows the arrow over the clean capture, which leaves our canvases out.
  const QImage clean(dir + "/" + PresentSessionFiles::clean(std::nullopt));
  const QImage baked(dir + "/" + PresentSessionFiles::baked(std::nullopt));
  ASSERT_FALSE(clean.isNull());
  ASSERT_FALSE(baked.isNull());
  const QPoint onArrow = ((middle - frame.topLeft()) * displays.back().scaleFactor).toPoint();
  EXPECT_NE(baked.pixelColor(onArrow), clean.pixelColor(onArrow));
  EXPECT_EQ(clean.pixelColor(onArrow), before);
  // Nothing of ours is in the clean picture (the toolbar, the arrow with its handles), with a
  // compositor too: it is the screen as it was before the mode opened. The baked one differs
  // from it only where the arrow is drawn, once; the clipboard holds the baked one.
  // The other window's title bar turns inactive as the toolbar takes the keyboard: the rest of
  // the screen is as it was.
  const QRect targetClient(root(QPointF(120, 140)) - root(frame.topLeft()), QSize(480, 260));
  const QRegion titleBar = QRect(targetClient.x() - 12, targetClient.y() - 40, targetClient.width() + 24, 40);
  const PictureDifference inClean = differenceOf(clean, beforeMode, titleBar);
  EXPECT_EQ(inClean.count, 0) << "the clean picture differs from the screen in " << inClean.count
                              << " pixels, within " << inClean.area.x() << "," << inClean.area.y() << " "
                              << inClean.area.width() << "x" << inClean.area.height();
  const QRect arrowArea = QRectF((QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y())) - frame.topLeft()) *
                                     last.scaleFactor,
                                 QSizeF(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) * last.scaleFactor)
                              .toAlignedRect()
                              .adjusted(-24, -24, 24, 24);  // the stroke and the head beyond the ends
  const PictureDifference inBaked = differenceOf(baked, beforeMode, titleBar);
  EXPECT_GT(inBaked.count, 0);
  EXPECT_TRUE(arrowArea.contains(inBaked.area))
      << "the baked picture differs outside the arrow: " << inBaked.area.x() << "," << inBaked.area.y() << " "
      << inBaked.area.width() << "x" << inBaked.area.height();
  EXPECT_EQ(differenceOf(Clipboard::shared()->image(), baked).count, 0) << "the clipboard holds the baked picture";
  QFile::copy(dir + "/" + PresentSessionFiles::baked(std::nullopt),
              glimmerpad_test::artifactsDir() + "/present-baked-" + variant() + ".png");
}

TEST_F(PRESENT_X11_SUITE, ClickThroughLetsAClickReachTheWindowBelowAndKeepsTheMarksVisible) {
  controller->toggle();
  ASSERT_TRUE(modeIsUp());
  model().setCurrentTool(AnnotationTool::box);
  const QPointF boxFrom(150, 160), boxTo(350, 260);
  person.drag(root(boxFrom), root(boxTo));
  ASSERT_TRUE(waitUntil([&] { return model().annotations().size() == 1; }));

  // Drawing: the canvas takes the click, the window below hears nothing.
  const QPointF inside(500, 300);
  person.click(root(inside));
  QApplication::processEvents();
  EXPECT_FALSE(target.waitForLine(QStringLiteral("click 380 160"), std::chrono::milliseconds(300)));

  // The mode button, pressed like any button.
  person.click(centreOf(controller->palettePanel()->modeButton()));
  ASSERT_TRUE(waitUntil([&] { return model().mode() == DrawMode::passThrough; }));
  ASSERT_TRUE(waitUntil([&] {
    return controller->canvasWindows()[0]->windowHandle()->flags() & Qt::WindowTransparentForInput;
  }));
  person.click(root(inside));
  const QPoint local = root(inside) - root(QPointF(120, 140));
  ASSERT_TRUE(target.waitForLine(QStringLiteral("click %1 %2").arg(local.x()).arg(local.y())));

  // The box still shows on the live screen, and the keys still work.
  const QColor edge = screenPixel(QPointF(boxFrom.x(), 210));
  EXPECT_TRUE(edge.red() > 200 && edge.green() < 120) << edge.name().toStdString();
  writeArtifact("present-click-through-" + variant());
  // The click gave the window below the keyboard; a press on the toolbar takes it back.
  auto* toolbar = controller->palettePanel();
  person.click(toolbar->mapToGlobal(QPoint(4, toolbar->height() / 2)));
  ASSERT_TRUE(waitUntil([&] { return person.focus() == xcb_window_t(toolbar->winId()); }));
  person.tap(XK_BackSpace);
  ASSERT_TRUE(waitUntil([&] { return model().annotations().empty(); }));
  person.tap(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !controller->isActive(); }));
}

TEST_F(PRESENT_X11_SUITE, ReviewingAnAgentDrawingRewritesItsFolder) {
  // An agent's drawing with two boxes, stored as a session folder.
  auto agentBox = [](QPointF from, QPointF to) {
    return Annotation(QUuid::createUuid(), Annotation::Kind::box, from, to,
                      Color::fromHex("#3B82F6"), 4, QString(), QString(), QImage(), 0,
                      Annotation::Role::agent, false);
  };
  const Annotation keep = agentBox({620, 120}, {820, 220});
  const Annotation wrong = agentBox({620, 300}, {820, 400});
  SessionMeta meta;
  meta.title = QStringLiteral("Checkout review");
  const QString dir = StorageManager::shared().sessionsDir() + "/20260314-100000.000";
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(glimmerpad_test::writeFile(
      dir + "/session.json",
      PresentSessionCodec::encode({keep, wrong}, PresentSessionCodec::currentDisplays(),
                                  std::nullopt, {}, meta)
          .encode()));

  const auto sessionsBefore = QDir(StorageManager::shared().sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  controller->load(*record(dir), dir, true);
  ASSERT_TRUE(modeIsUp());
  EXPECT_EQ(controller->palettePanel()->saveButton()->text(), QStringLiteral("Send (⏎)"));

  // Select the wrong box and delete it: flagged, not drawn, kept in the record.
  person.click(root(QPointF(620, 350)));
  ASSERT_TRUE(waitUntil([&] { return model().selectedAnnotationId() == wrong.id; }));
  person.tap(XK_BackSpace);
  ASSERT_TRUE(waitUntil([&] {
    const auto marks = model().annotations();
    return marks.size() == 2 && marks[1].removed;
  }));

  // A comment through the text field on the canvas.
  person.click(root(QPointF(860, 140)));
  ASSERT_TRUE(waitUntil([&] {
    auto* field = controller->canvasWindows()[0]->canvasView()->activeTextPopover();
    return field && field->field()->hasFocus() &&
           person.focus() == xcb_window_t(controller->canvasWindows()[0]->winId());
  }));
  person.type("fix");
  person.tap(XK_Return);
  ASSERT_TRUE(waitUntil([&] {
    const auto marks = model().annotations();
    return marks.size() == 3 && marks[2].text == QStringLiteral("fix");
  }));
  ASSERT_TRUE(modeIsUp());  // the keyboard is back with the toolbar
  writeArtifact("present-review-" + variant());

  person.tap(XK_Return);
  ASSERT_TRUE(waitUntil([&] {
    auto stored = record(dir);
    return stored && stored->meta.reviewedAtMs.has_value();
  }, std::chrono::seconds(20)));
  ASSERT_TRUE(idle());
  const auto stored = record(dir);
  ASSERT_EQ(stored->strokes.size(), 3u);
  EXPECT_EQ(stored->strokes[0].role, QStringLiteral("agent"));
  EXPECT_FALSE(stored->strokes[0].removed);
  EXPECT_EQ(stored->strokes[1].role, QStringLiteral("agent"));
  EXPECT_TRUE(stored->strokes[1].removed);
  EXPECT_EQ(stored->strokes[2].role, QStringLiteral("review"));
  EXPECT_EQ(stored->strokes[2].text, QStringLiteral("fix"));
  bool reviewLayer = false;
  for (const QString& name : QDir(dir).entryList(QDir::Files))
    reviewLayer = reviewLayer || name.startsWith(QStringLiteral("baked_review"));
  EXPECT_TRUE(reviewLayer);
  // No second session was made: the feedback went into the drawing's own folder.
  EXPECT_EQ(QDir(StorageManager::shared().sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks),
            sessionsBefore);
}

TEST_F(PRESENT_X11_SUITE, AnImageIsPickedFromTheFilePanelAndPlacedWhereItWasDragged) {
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(QColor(0x22, 0xaa, 0x44));
  ASSERT_TRUE(picture.save(glimmerpad_test::testHome() + "/logo.png"));
  controller->toggle();
  ASSERT_TRUE(modeIsUp());
  model().setCurrentTool(AnnotationTool::image);
  const QPointF from(700, 200), to(900, 500);
  person.drag(root(from), root(to));

  // The panel comes up above the canvases with the keyboard, in the home folder.
  ImageFileDialog* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<ImageFileDialog*>(w); p && p->isVisible()) panel = p;
    return panel && person.focus() == xcb_window_t(panel->winId());
  }));
  // Shown: its centre (Qt's root coordinates) no longer reads as the black screen.
  const QPointF centre = QPointF(panel->geometry().center() - root(QPointF(0, 0)));
  ASSERT_TRUE(waitUntil([&] { return screenPixel(centre) != QColor(Qt::black); }));
  writeArtifact("present-image-panel-" + variant());
  person.type("logo.png");
  auto* name = panel->fileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  bool typed = waitUntil([&] { return name->text() == QStringLiteral("logo.png"); });
  ASSERT_TRUE(typed);
  person.tap(XK_Return);

  // Square, so 200 by 200 centred in the 200 by 300 rectangle, and the keyboard is back.
  ASSERT_TRUE(waitUntil([&] { return model().annotations().size() == 1; }));
  const Annotation placed = model().annotations()[0];
  EXPECT_EQ(placed.kind, Annotation::Kind::image);
  EXPECT_EQ(placed.start, QPointF(700, 250));
  EXPECT_EQ(placed.end, QPointF(900, 450));
  ASSERT_TRUE(modeIsUp());
  ASSERT_TRUE(waitUntil([&] { return screenPixel(QPointF(800, 350)) == QColor(0x22, 0xaa, 0x44); }));
}

}  // namespace present_x11
