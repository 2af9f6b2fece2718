// The X11 backends against real windows in a private X server with a window manager.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdlib>

#include "X11Scene.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"
#include "platform/Workspace.h"
#include "platform/x11/X11DisplayLayout.h"

namespace glimmerpad_test {
namespace {

using vm::DisplayProvider;
using vm::ScreenGrabber;
using vm::WindowServer;
using vm::Workspace;

// Checks the window, display, capture and workspace backends by comparing what they report with
// windows whose place, colour and process the tests know. Most tests use the X11Scene fixture,
// where Beta stands in front of Alpha and Alpha is painted in four coloured quadrants, so a wrong
// offset, scale or stacking order shows up as a wrong colour. Changes made by another process or
// by the window manager arrive later, so those tests poll with waitUntil before they check. The
// last test starts this program again without a display, since one process cannot be both with and
// without one.
TEST(X11Displays, PrimaryDisplayIsTheOriginWithItsPixelSize) {
  auto displays = DisplayProvider::shared()->displays();
  ASSERT_FALSE(displays.empty());
  const auto& primary = displays.front();
  EXPECT_NE(primary.id, 0u);
  EXPECT_EQ(primary.frame, QRectF(0, 0, 1920, 1080));  // run-with-display's default size
  EXPECT_EQ(primary.pixelSize, QSize(1920, 1080));
  EXPECT_EQ(primary.scaleFactor, 1.0);
}

// Works on resource text alone and needs no particular screen setting. The scale is the dpi over
// 96, so 192 gives 2.0 and 144 gives 1.5, while 72 would give 0.75 and is raised to 1.0. A missing
// or unreadable value also gives 1.0. The value may follow the colon after a tab or a space, and
// the line may stand after other resources.
TEST(X11Displays, ScaleFactorFollowsXftDpi) {
  struct Row {
    const char* name;
    QByteArray resources;
    double scale;
  } rows[] = {
      {"no Xft.dpi", "Xft.antialias:\t1\n", 1.0},
      {"96 dpi", "Xft.dpi:\t96\n", 1.0},
      {"192 dpi", "Xcursor.size:\t24\nXft.dpi:\t192\n", 2.0},
      {"144 dpi", "Xft.dpi: 144\n", 1.5},
      {"below 96 is never under 1", "Xft.dpi:\t72\n", 1.0},
      {"garbage", "Xft.dpi:\tlots\n", 1.0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(vm::X11DisplayLayout::scaleFromResources(row.resources), row.scale) << row.name;
  }
}

TEST_F(X11Scene, WindowsAreListedFrontToBackWithOwnerTitleAndBounds) {
  auto windows = WindowServer::shared()->onScreenWindows();
  // Front is index 0, and a negative index means the window is not in the list. Both must be
  // checked before they index the list read above, which holds only while the stack stays the same
  // between the reads.
  int a = stackIndex(alpha.windowId()), b = stackIndex(beta.windowId());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Beta is in front, so its index is the smaller one.
  EXPECT_LT(b, a);

  const auto& alphaEntry = windows[a];
  EXPECT_EQ(alphaEntry.pid, alpha.pid());
  EXPECT_EQ(alphaEntry.ownerName, QString("AlphaApp"));
  EXPECT_EQ(alphaEntry.title, QString("Alpha One"));
  EXPECT_EQ(alphaEntry.bounds, QRectF(kAlphaRect));

  // No _NET_WM_PID: the owner comes from the X server's own record.
  const auto& betaEntry = windows[b];
  EXPECT_EQ(betaEntry.pid, beta.pid());
  EXPECT_EQ(betaEntry.ownerName, QString("BetaApp"));
  EXPECT_EQ(betaEntry.title, QString::fromUtf8("Beta Zwei – Ü ✓"));  // UTF-8 kept
  EXPECT_EQ(betaEntry.bounds, QRectF(kBetaRect));

  EXPECT_EQ(WindowServer::shared()->windowBounds(alpha.windowId()), QRectF(kAlphaRect));
  // An X resource id has its top three bits clear, so this one can belong to no window. An unknown
  // window gives no value rather than an empty rectangle.
  EXPECT_EQ(WindowServer::shared()->windowBounds(0x7ffffff0u), std::nullopt);
}

TEST_F(X11Scene, ClosedWindowLeavesTheListAndHasNoBounds) {
  // Kept from before the stop, because the checks below ask about a window that is already gone.
  const uint32_t id = beta.windowId();
  beta.stop();
  // The server drops the window some time after its process ends, so the later checks wait until
  // the list no longer has it.
  ASSERT_TRUE(waitUntil([&] { return stackIndex(id) < 0; }));
  EXPECT_EQ(WindowServer::shared()->windowBounds(id), std::nullopt);
  // Bounds of a missing window are an ordinary empty answer, but a capture has no picture to
  // return and throws.
  EXPECT_THROW(ScreenGrabber::shared()->captureWindow(id, QSize(10, 10), false), vm::PlatformError);
}

TEST_F(X11Scene, CoveredWindowIsCapturedWithAllItsOwnPixels) {
  auto grabber = ScreenGrabber::shared();
  QImage image;
  // Right after the first redirection the client repaints what was covered: poll for it.
  bool complete = waitUntil([&] {
    image = grabber->captureWindow(alpha.windowId(), kAlphaRect.size(), false);
    // The size is compared first, so pixels are counted only in a picture of the expected size.
    // The colour function takes positions within the window, and no mismatch means that even the
    // part under Beta is Alpha's own.
    return image.size() == kAlphaRect.size() &&
           mismatches(image, [](int x, int y) { return quadrantColour(x, y, 400, 300); }) == 0;
  });
  EXPECT_TRUE(complete) << "mismatching pixels: "
                        << mismatches(image, [](int x, int y) { return quadrantColour(x, y, 400, 300); });
  // Saved whether or not the check above passed, so a failing picture can be looked at.
  image.save(artifactsDir() + "/x11-covered-window.png");

  EXPECT_EQ(grabber->windowContentRect(alpha.windowId()), QRectF(0, 0, 400, 300));
  // Scaled to the size asked for.
  QImage half = grabber->captureWindow(alpha.windowId(), QSize(200, 150), false);
  EXPECT_EQ(half.size(), QSize(200, 150));
  // At half size the quadrants meet at (100, 75). This point stands for (100, 80) in the window,
  // in the red quadrant, and the next one for (300, 220), in the yellow one.
  EXPECT_EQ(half.pixelColor(50, 40), QColor(0xff, 0, 0));
  EXPECT_EQ(half.pixelColor(150, 110), QColor(0xff, 0xff, 0));
}

TEST_F(X11Scene, RegionCaptureReturnsExactlyThePixelsOnScreen) {
  // Across Alpha's red/blue edge (y = 270), short of Beta's frame (whose border is at x = 299).
  const QRect region(200, 250, 90, 40);
  QImage image = ScreenGrabber::shared()->captureDisplayRect(primaryId(), QRectF(region),
                                                             region.size(), false);
  ASSERT_EQ(image.size(), region.size());
  EXPECT_TRUE(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
  auto expected = [&](int x, int y) {
    // From a position in the picture to the screen, then to Alpha. Picture row 20 is screen row
    // 270, which is row 150 of Alpha, the first blue one.
    QPoint p = region.topLeft() + QPoint(x, y);
    return quadrantColour(p.x() - kAlphaRect.x(), p.y() - kAlphaRect.y(), 400, 300);
  };
  EXPECT_EQ(mismatches(image, expected), 0);
  // Inside Beta, which is in front of Alpha.
  QImage beta = ScreenGrabber::shared()->captureDisplayRect(primaryId(), QRectF(350, 200, 30, 30),
                                                            QSize(30, 30), false);
  // This square also lies within Alpha's bounds, so only the stacking order explains a picture
  // wholly in Beta's colour.
  EXPECT_EQ(mismatches(beta, [](int, int) { return kBetaColour; }), 0);
}

// The picture keeps the size asked for even where the region leaves the display. The region runs
// from x = 1900 to 1940 on a screen 1920 wide, so columns 0 to 19 are screen and columns 20 to 39
// lie beyond it.
TEST_F(X11Scene, RegionPartsOutsideTheDisplayAreBlack) {
  QImage image = ScreenGrabber::shared()->captureDisplayRect(
      primaryId(), QRectF(1900, 400, 40, 10), QSize(40, 10), false);
  ASSERT_EQ(image.size(), QSize(40, 10));
  // The mask drops the top byte, so only the colour has to be black and the alpha may be anything.
  for (int x = 20; x < 40; ++x) EXPECT_EQ(image.pixel(x, 5) & 0xffffff, 0u) << x;
}

TEST_F(X11Scene, WholeDisplayCaptureShowsTheFrontWindow) {
  QImage image = ScreenGrabber::shared()->captureDisplay(primaryId(), QSize(1920, 1080), false);
  ASSERT_EQ(image.size(), QSize(1920, 1080));
  EXPECT_EQ(image.pixelColor(450, 300), kBetaColour);              // Beta over Alpha's right half
  EXPECT_EQ(image.pixelColor(150, 150), QColor(0xff, 0x00, 0x00));  // Alpha's visible red
  // The same display at half its width and height: the size asked for decides the picture's size,
  // not the screen's.
  QImage small = ScreenGrabber::shared()->captureDisplay(primaryId(), QSize(960, 540), false);
  EXPECT_EQ(small.size(), QSize(960, 540));
}

// A large read is copied from the server's memory by several threads, each taking a band of rows;
// smaller reads are copied by one. Both give the same pixels, every one opaque.
TEST_F(X11Scene, LargeCaptureMatchesTheScreenReadInSmallBands) {
  auto grabber = ScreenGrabber::shared();
  const QImage whole = grabber->captureDisplay(primaryId(), QSize(1920, 1080), false);
  ASSERT_EQ(whole.size(), QSize(1920, 1080));
  int translucent = 0;
  for (int y = 0; y < whole.height(); ++y) {
    // Reads each pixel as one 32-bit value with alpha in its top byte, which relies on the capture
    // having a 32-bit format.
    const auto* row = reinterpret_cast<const uint32_t*>(whole.constScanLine(y));
    // Counted rather than checked one by one, so a bad capture gives one failure instead of up to
    // two million.
    for (int x = 0; x < whole.width(); ++x) translucent += (row[x] >> 24) != 0xff;
  }
  EXPECT_EQ(translucent, 0);
  constexpr int kBand = 40;  // 300 KiB: read through shared memory, by one thread
  // 1080 rows in bands of 40 make 27 reads that cover the screen with no gap or overlap. The
  // screen must not change meanwhile, as the bands are read after the whole picture.
  for (int y = 0; y < 1080; y += kBand) {
    const QImage band = grabber->captureDisplayRect(primaryId(), QRectF(0, y, 1920, kBand),
                                                    QSize(1920, kBand), false);
    // QImage finds pictures of different formats unequal, so the copy is brought to the band's
    // format first.
    EXPECT_EQ(whole.copy(0, y, 1920, kBand).convertToFormat(band.format()), band) << "rows from " << y;
  }
}

TEST_F(X11Scene, DisplayWithoutAProcessShowsWhatItsWindowsCovered) {
  QImage image = ScreenGrabber::shared()->captureDisplayExcludingPid(primaryId(),
                                                                     QSize(1920, 1080), beta.pid());
  ASSERT_EQ(image.size(), QSize(1920, 1080));
  // Alpha's right half, covered by Beta on screen, comes from Alpha's own pixels.
  EXPECT_EQ(image.pixelColor(450, 150), QColor(0x00, 0xff, 0x00));
  // This point is (350, 280) within Alpha, in the yellow bottom-right quadrant.
  EXPECT_EQ(image.pixelColor(450, 400), QColor(0xff, 0xff, 0x00));
  // Where Beta was beyond Alpha, nothing of Beta remains.
  EXPECT_NE(image.pixelColor(650, 300), kBetaColour);
  // The rest is the screen as it is.
  EXPECT_EQ(image.pixelColor(150, 150), QColor(0xff, 0x00, 0x00));
}

TEST_F(X11Scene, CursorIsDrawnOnlyWhenAskedFor) {
  // Wherever earlier tests left the pointer, it is somewhere on the display.
  auto grabber = ScreenGrabber::shared();
  QImage without = grabber->captureDisplay(primaryId(), QSize(1920, 1080), false);
  QImage with = grabber->captureDisplay(primaryId(), QSize(1920, 1080), true);
  // Nothing else changes between the two captures, so a difference can only come from the pointer.
  EXPECT_NE(without, with);
}

TEST_F(X11Scene, ActivationAndRaiseBringAWindowToTheFront) {
  auto workspace = Workspace::shared();
  // A true result means the request was made. The window manager carries it out later, so the
  // stacking and the frontmost process are each polled for.
  ASSERT_TRUE(workspace->activate(alpha.pid()));
  EXPECT_TRUE(waitUntil([&] { return stackIndex(alpha.windowId()) < stackIndex(beta.windowId()); }));
  EXPECT_TRUE(waitUntil([&] { return workspace->frontmostPid() == alpha.pid(); }));

  auto betaWindows = workspace->windows(beta.pid());
  ASSERT_EQ(betaWindows.size(), 1u);
  // Raises one window taken from the process's list, where activate takes the whole process. Beta
  // must come back above Alpha and become frontmost too.
  ASSERT_TRUE(workspace->raise(betaWindows.front()));
  EXPECT_TRUE(waitUntil([&] { return stackIndex(beta.windowId()) < stackIndex(alpha.windowId()); }));
  EXPECT_TRUE(waitUntil([&] { return workspace->frontmostPid() == beta.pid(); }));

  ASSERT_TRUE(workspace->setFrontmost(alpha.pid()));
  EXPECT_TRUE(waitUntil([&] { return workspace->frontmostPid() == alpha.pid(); }));
  // No window belongs to this process id, so there is nothing to activate and the call says so.
  EXPECT_FALSE(workspace->activate(999999));
}

TEST_F(X11Scene, ApplicationsAreTheProcessesOwningManagedWindows) {
  auto apps = Workspace::shared()->runningApplications();
  // Returns a pointer into apps, or null when the process is absent. The order check below
  // subtracts these pointers from the start of the list, so apps must not change while they are in
  // use.
  auto find = [&](int32_t pid) -> const vm::RunningApplication* {
    for (const auto& app : apps) {
      if (app.pid == pid) return &app;
    }
    return nullptr;
  };
  const auto* alphaApp = find(alpha.pid());
  const auto* betaApp = find(beta.pid());
  ASSERT_NE(alphaApp, nullptr);
  ASSERT_NE(betaApp, nullptr);
  EXPECT_EQ(alphaApp->name, QString("AlphaApp"));
  EXPECT_TRUE(alphaApp->regular);
  // The id is the class in lower case, while the name keeps its capitals.
  EXPECT_EQ(alphaApp->appId, "alphaapp");
  EXPECT_EQ(betaApp->name, QString("BetaApp"));
  // Order of first mapping: Alpha came first.
  EXPECT_LT(alphaApp - apps.data(), betaApp - apps.data());

  auto windows = Workspace::shared()->windows(alpha.pid());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].windowId, alpha.windowId());
  // Role and subrole use the macOS accessibility names on X11 as well, so callers can treat both
  // platforms alike.
  EXPECT_EQ(windows[0].role, QString("AXWindow"));
  EXPECT_EQ(windows[0].subrole, QString("AXStandardWindow"));
  EXPECT_EQ(windows[0].title, QString("Alpha One"));
  EXPECT_EQ(windows[0].position, QPointF(kAlphaRect.topLeft()));
  EXPECT_EQ(windows[0].size, QSizeF(kAlphaRect.size()));
}

// Windows of particular kinds: how the window list and the workspace report them.
TEST(X11WindowKinds, KindsDecideListingSubroleAndRegularity) {
  // Being listed and being regular are separate: a dialog is listed, yet its application is not
  // regular. For the desktop row the owner's name is never compared, as there is no entry to
  // compare it with.
  struct Row {
    const char* name;
    QStringList arguments;
    bool listed;             // in the window server's list
    const char* subrole;     // nullptr: not among the application's windows
    bool regular;
    const char* ownerName;
  } rows[] = {
      {"own window", {"--class", "glimmerpad"}, true, "AXStandardWindow", true, "glimmerpad"},
      {"desktop", {"--type", "desktop"}, false, nullptr, false, "Kinds"},
      {"dialog", {"--type", "dialog"}, true, "AXDialog", false, "Kinds"},
      {"utility", {"--type", "utility"}, true, "AXFloatingWindow", false, "Kinds"},
      {"skip taskbar", {"--skip-taskbar"}, true, "AXStandardWindow", false, "Kinds"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestWindowProcess window;
    QStringList arguments = {"--class", "Kinds", "--title", row.name, "--geometry", "200x100+600+600"};
    // The row's arguments come last, so in the first row its own class replaces the "Kinds" given
    // before it.
    arguments << row.arguments;
    ASSERT_TRUE(window.start(arguments));
    // Listed (or not) once the window manager has it.
    ASSERT_TRUE(waitUntil([&] {
      for (const auto& app : Workspace::shared()->runningApplications()) {
        if (app.pid == window.pid()) return true;
      }
      return false;
    }));
    // Looked up only after the wait above, so a missing entry means that this kind is left out and
    // not that the window is late.
    auto entry = findEntry(window.windowId());
    EXPECT_EQ(entry.has_value(), row.listed);
    if (entry) {
      EXPECT_EQ(entry->ownerName, QString(row.ownerName));
    }
    auto windows = Workspace::shared()->windows(window.pid());
    if (row.subrole) {
      ASSERT_EQ(windows.size(), 1u);
      EXPECT_EQ(windows[0].subrole, QString(row.subrole));
    } else {
      EXPECT_TRUE(windows.empty());
    }
    for (const auto& app : Workspace::shared()->runningApplications()) {
      if (app.pid == window.pid()) {
        EXPECT_EQ(app.regular, row.regular);
      }
    }
  }
}

// Without a display nothing crashes: lists are empty and captures throw a clear error. Runs itself
// again in a child process without DISPLAY, as the connection is shared by the whole process.
TEST(X11NoDisplay, ListsAreEmptyAndCapturesThrow) {
  // The variable marks the child process. This branch returns before the code that starts a child,
  // so the child does not start another.
  if (qEnvironmentVariableIsSet("GLIMMERPAD_TEST_NO_DISPLAY")) {
    EXPECT_TRUE(DisplayProvider::shared()->displays().empty());
    EXPECT_TRUE(WindowServer::shared()->onScreenWindows().empty());
    EXPECT_TRUE(Workspace::shared()->runningApplications().empty());
    EXPECT_EQ(Workspace::shared()->frontmostPid(), std::nullopt);
    EXPECT_FALSE(Workspace::shared()->activate(1));
    // Caught by hand because the message is checked too, and EXPECT_THROW looks only at the type.
    try {
      ScreenGrabber::shared()->captureDisplay(1, QSize(10, 10), false);
      ADD_FAILURE() << "no error";
    } catch (const vm::PlatformError& error) {
      EXPECT_TRUE(error.message().startsWith("Cannot open X display")) << error.what();
    }
    EXPECT_THROW(ScreenGrabber::shared()->captureWindow(1, QSize(10, 10), false), vm::PlatformError);
    return;
  }
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  // Qt's own xcb platform could not start without a display, so the child uses one that needs
  // none.
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("GLIMMERPAD_TEST_NO_DISPLAY", "1");
  child.setProcessEnvironment(environment);
  // The child's output goes to this process's output, so its failed checks can be read there.
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=X11NoDisplay.ListsAreEmptyAndCapturesThrow"});
  ASSERT_TRUE(child.waitForFinished(60000));
  // A crash shows in the exit status, and a failed check in the child shows as a non-zero exit
  // code.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
}

}  // namespace
}  // namespace glimmerpad_test
