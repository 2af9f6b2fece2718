/*
 * Checks the sizes, scale factors, pixels, errors and log lines of ScreenCapture against a fake
 * desktop, so no real screen is needed. A test adds displays and windows to the FakeDesktop that
 * the fixture installs, calls a static capture function and compares the returned image, the
 * fake's call log or the thrown error. Display rectangles and regions are in points and images are
 * in pixels, with the scale factor linking the two. The last two suites, for resizing and for the
 * time limit, use neither the fixture nor a desktop.
 */
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "core/Log.h"
#include "core/ScreenCapture.h"
#include "platform/Geometry.h"
#include "platform/PlatformError.h"
#include "platform/fake/FakeDesktop.h"

using namespace vm;

namespace {

// GoogleTest builds a new fixture object for each test, so SetUp installs a desktop anew each time
// and a test has to add the displays it needs before it captures.
class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop = FakeDesktop::install(); }
  std::shared_ptr<FakeDesktop> desktop;
};

}  // namespace

TEST_F(ScreenCaptureTest, WindowCaptureSizeRulesAndFallbackLog) {
  // At scale 2 a frame 50 wide gives exactly 100 pixels and passes, while 49.9 gives 99.8 and does
  // not. A frame that is too small hands over to the content rect, which is judged in points and
  // must exceed 100: 150x100 is refused and the default size is used, 150x120 is taken and gives
  // 300x240 pixels.
  struct Case {
    const char* name;
    QRectF frame;
    std::optional<QRectF> contentRect;
    QSize expectedPixels;
    QString expectedLog;  // empty: no log line
  } cases[] = {
      {"50x50 at scale 2 is exactly 100x100", {10, 10, 50, 50}, std::nullopt, {100, 100}, {}},
      {"49.9 wide falls back to the default size", {10, 10, 49.9, 50}, std::nullopt, {2560, 1440},
       "glimmerpad: window frame too small (49x50), using 2560x1440"},
      {"content rect of exactly 100 is not enough", {10, 10, 40, 150}, QRectF(0, 0, 150, 100),
       {2560, 1440}, "glimmerpad: window frame too small (40x150), using 2560x1440"},
      {"content rect above 100 gives its size", {10, 10, 40, 150}, QRectF(0, 0, 150, 120),
       {300, 240}, "glimmerpad: window frame too small (40x150), using 300x240"},
      {"800x600 points on scale 2", {100, 50, 800, 600}, std::nullopt, {1600, 1200}, {}},
  };
  desktop->addDisplay(1, QRectF(0, 0, 1512, 982), 2.0);
  for (const auto& c : cases) {
    // The cases share id 7, so the window of the previous case has to go before the next one is
    // added.
    desktop->removeWindow(7);
    FakeWindow w;
    w.id = 7;
    w.pid = 100;
    w.bounds = c.frame;
    w.contentRect = c.contentRect;
    w.fill = Qt::red;
    desktop->addWindow(w);
    // A new capture for each case keeps the lines of earlier cases out of the comparison.
    LogCapture log;
    CapturedImage result = ScreenCapture::captureWindow(7, false);
    const QImage& image = result.image;
    EXPECT_EQ(image.size(), c.expectedPixels) << c.name;
    // The reported width and height stay those of the frame, cut to whole points, even when the
    // image takes its size from elsewhere: the 49.9 wide frame reports 49 beside an image 2560
    // pixels wide.
    EXPECT_EQ(result.width, truncToInt(c.frame.width())) << c.name;
    EXPECT_EQ(result.height, truncToInt(c.frame.height())) << c.name;
    EXPECT_EQ(result.scale, 2) << c.name;
    if (c.expectedLog.isEmpty())
      EXPECT_TRUE(log.lines().isEmpty()) << c.name;
    else
      EXPECT_EQ(log.lines(), QStringList{c.expectedLog}) << c.name;
    // The centre must show the window's fill at the fallback sizes too, so a blank image of the
    // right size does not pass.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red)) << c.name;
  }
}

TEST_F(ScreenCaptureTest, WindowNotFoundCarriesTheId) {
  desktop->addDisplay(1, QRectF(0, 0, 800, 600));
  // The last id is 4294967302, which cut to 32 bits would become 6. The message has to show the
  // full 64-bit number, and the negative id with its sign.
  for (int64_t id : {int64_t(42), int64_t(-3), int64_t(UINT32_MAX) + 7}) {
    try {
      ScreenCapture::captureWindow(id, false);
      // FAIL returns from the test, so a call that does not throw also ends the loop.
      FAIL() << "no error for " << id;
    } catch (const VistamarkError& e) {
      EXPECT_EQ(e.kind(), VistamarkError::Kind::windowNotFound);
      EXPECT_EQ(e.description(),
                QStringLiteral("Window with ID %1 not found. Use list_windows to see available windows.")
                    .arg(id));
    }
  }
}

TEST_F(ScreenCaptureTest, ErrorTexts) {
  // The three accessors must agree on one text. The table fixes it word for word, including the
  // prefix that invalidArguments puts before the caller's message.
  struct Case {
    VistamarkError error;
    const char* text;
  } cases[] = {
      {VistamarkError::windowNotFound(42),
       "Window with ID 42 not found. Use list_windows to see available windows."},
      {VistamarkError::invalidArguments("Already recording. Call stop_recording first."),
       "Invalid arguments: Already recording. Call stop_recording first."},
      {VistamarkError::displayNotFound(), "No display found for the specified region."},
      {VistamarkError::captureEncodingFailed(), "Failed to encode screenshot as PNG."},
      {VistamarkError::permissionDenied(),
       "Screen Recording permission required. Open System Settings > Privacy & Security > Screen "
       "Recording and enable Glimmerpad."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.error.localizedDescription(), QString::fromUtf8(c.text));
    EXPECT_STREQ(c.error.what(), c.text);
  }
}

TEST_F(ScreenCaptureTest, ScaleFactorComesFromTheDisplayHoldingTheCentre) {
  desktop->addDisplay(1, QRectF(0, 0, 1000, 800), 1.0);
  desktop->addDisplay(2, QRectF(1000, 0, 1000, 800), 2.0);
  // This display has a negative origin and a factor that is not whole, which covers both
  // coordinates left of zero and the truncation of 1.5 to 1.
  desktop->addDisplay(3, QRectF(-500, 0, 500, 400), 1.5);
  // The centre decides: {900, 0, 300, 100} starts on the first display but its centre (1050, 50)
  // lies on the second. For {990, 0, 20, 20} the centre is (1000, 10), and a display owns its left
  // edge but not its right one, so the answer is 2.
  struct Case {
    const char* name;
    QRectF rect;
    int scale;
  } cases[] = {
      {"on the first display", {10, 10, 100, 100}, 1},
      {"centre on the second display", {900, 0, 300, 100}, 2},
      {"centre on no display: the largest factor", {0, 900, 100, 100}, 2},
      {"fractional factor truncated", {-400, 10, 50, 50}, 1},
      {"centre exactly on the shared edge belongs to the right display", {990, 0, 20, 20}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenCapture::displayScaleFactor(c.rect), c.scale) << c.name;
}

TEST_F(ScreenCaptureTest, RegionBeyondAPlainScreenIsNotEnlarged) {
  desktop->addDisplay(1, QRectF(0, 0, 1920, 1080), 1.0);
  // The centre (1500, 1500) is off the display, so the largest factor present applies, and that is
  // 1 here. A fixed fallback of 2 would double the image.
  EXPECT_EQ(ScreenCapture::displayScaleFactor(QRectF(0, 0, 3000, 3000)), 1);
  const CapturedImage capture = ScreenCapture::captureRegion(0, 0, 3000, 3000, false);
  EXPECT_EQ(capture.image.size(), QSize(3000, 3000));
  EXPECT_EQ(capture.scale, 1);
}

TEST_F(ScreenCaptureTest, RegionTakesTheDisplayOfItsCornerAndPixelsRelativeToIt) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1.0);
  desktop->addDisplay(2, QRectF(400, 0, 400, 300), 2.0);
  FakeWindow blue;
  blue.id = 1;
  blue.bounds = QRectF(450, 50, 100, 100);
  blue.fill = Qt::blue;
  desktop->addWindow(blue);

  // Two rules work side by side: the corner picks the display, the centre picks the scale. The
  // corner (440,40) lies on the display starting at x=400, so the logged origin is 40,40. In the
  // last case the centre is at x=350+50=400, on the shared edge, so the first display is captured
  // at scale 2.
  struct Case {
    const char* name;
    int64_t x, y, w, h;
    QString expectedCall;
    QSize pixels;
  } cases[] = {
      {"inside the second display", 440, 40, 40, 40, "capture rect 2 40,40 40x40 -> 80x80 cursor=0",
       {80, 80}},
      {"corner on no display: first display, scale by centre",
       -100, 500, 50, 50, "capture rect 1 -100,500 50x50 -> 100x100 cursor=0", {100, 100}},
      {"corner and centre on the first display", 330, 10, 100, 20,
       "capture rect 1 330,10 100x20 -> 100x20 cursor=0", {100, 20}},
      {"corner on the first, centre on the second: scale 2", 350, 10, 100, 20,
       "capture rect 1 350,10 100x20 -> 200x40 cursor=0", {200, 40}},
  };
  for (const auto& c : cases) {
    // Clearing first lets the comparison below prove that the region took exactly one capture
    // call.
    desktop->clearLog();
    QImage image = ScreenCapture::captureRegion(c.x, c.y, c.w, c.h, false).image;
    EXPECT_EQ(image.size(), c.pixels) << c.name;
    EXPECT_EQ(desktop->log(), QStringList{c.expectedCall}) << c.name;
  }

  // Exact pixels: the blue window's corner at (450,50) is at (10,10) points in this region.
  QImage image = ScreenCapture::captureRegion(440, 40, 40, 40, false).image;
  EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::blue));   // (452.5, 52.5)
  EXPECT_NE(image.pixelColor(15, 15), QColor(Qt::blue));   // (447.5, 47.5)
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));   // exactly the corner pixel
  // At scale 2 pixel 19 lies 9.5 points into the region, at 449.5, just outside the window.
  // Together with pixel 20 this pins the edge to a single pixel.
  EXPECT_NE(image.pixelColor(19, 19), QColor(Qt::blue));
}

TEST_F(ScreenCaptureTest, RegionArgumentsAreRefusedBeforeAnyCapture) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 2.0);
  // Sizes are judged after scaling as well: 9000 points become 18000 pixels here. The INT64_MAX
  // case would overflow if it were multiplied before being checked.
  struct Case {
    const char* name;
    int64_t w, h;
  } cases[] = {{"zero width", 0, 10},
               {"negative height", 10, -1},
               {"too wide", 20000, 10},
               {"too tall after scaling", 10, 9000},
               {"huge", INT64_MAX, INT64_MAX}};
  for (const auto& c : cases) {
    try {
      ScreenCapture::captureRegion(0, 0, c.w, c.h, false);
      FAIL() << c.name;
    } catch (const VistamarkError& e) {
      EXPECT_EQ(e.kind(), VistamarkError::Kind::invalidArguments) << c.name;
      EXPECT_TRUE(e.description().startsWith("Invalid arguments: ")) << c.name;
    }
  }
  // The fake logs capture calls, so an empty log shows that the refusals came before the platform
  // was asked.
  EXPECT_TRUE(desktop->log().isEmpty());
}

TEST_F(ScreenCaptureTest, DisplayCaptures) {
  desktop->addDisplay(5, QRectF(0, 0, 300, 200), 2.0);
  FakeWindow own;
  own.id = 9;
  // The window carries this process's id, which makes it one of the application's own windows for
  // the excluding capture below.
  own.pid = int32_t(::getpid());
  own.bounds = QRectF(0, 0, 300, 200);
  own.fill = Qt::green;
  desktop->addWindow(own);

  CapturedImage display = ScreenCapture::captureDisplay(5, true);
  const QImage& full = display.image;
  EXPECT_EQ(full.size(), QSize(600, 400));
  // Width and height are in points, so they are half of the 600x400 pixels.
  EXPECT_EQ(display.width, 300);
  EXPECT_EQ(display.height, 200);
  EXPECT_EQ(display.scale, 2);
  EXPECT_EQ(full.pixelColor(10, 10), QColor(Qt::green));

  QImage without = ScreenCapture::captureDisplayExcludingOwnApp(5).image;
  EXPECT_EQ(without.size(), QSize(600, 400));
  EXPECT_NE(without.pixelColor(10, 10), QColor(Qt::green));

  // Wrapping both calls in std::function lets one loop check that an unknown display id gives the
  // same error either way.
  for (auto capture : {std::function<void()>([] { ScreenCapture::captureDisplay(6, false); }),
                       std::function<void()>([] { ScreenCapture::captureDisplayExcludingOwnApp(6); })}) {
    try {
      capture();
      FAIL();
    } catch (const VistamarkError& e) {
      EXPECT_EQ(e.kind(), VistamarkError::Kind::displayNotFound);
    }
  }
  // With no display left, a region has no first display to fall back on, so it must throw.
  desktop->clearDisplays();
  EXPECT_THROW(ScreenCapture::captureRegion(0, 0, 10, 10, false), VistamarkError);
}

TEST_F(ScreenCaptureTest, PlatformErrorsReachTheCallerUnchanged) {
  desktop->addDisplay(1, QRectF(0, 0, 300, 200));
  desktop->failCaptures("X server said no");
  try {
    ScreenCapture::captureDisplay(1, false);
    // The catch below names PlatformError, so an error rewrapped as another, unrelated type would
    // escape and fail the test.
    FAIL();
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("X server said no"));
  }
}

TEST(ResizeForLLM, SizeTable) {
  // The longer side is brought down to 1024 and the other follows in proportion: 1500x3072 is
  // divided by 3 and gives 500x1024. For 1x5000 the width would come to about 0.2, so it is held
  // at 1.
  struct Case {
    const char* name;
    QSize input;
    QSize output;
  } cases[] = {
      {"already small enough", {1024, 768}, {1024, 768}},
      {"landscape", {2048, 1000}, {1024, 500}},
      {"portrait", {1500, 3072}, {500, 1024}},
      {"one pixel wide stays at least one pixel", {1, 5000}, {1, 1024}},
      // Beyond what a decoder of Qt's default allocation limit would accept.
      {"larger than 5792 pixels a side", {6000, 3000}, {1024, 512}},
  };
  for (const auto& c : cases) {
    QImage in(c.input, QImage::Format_RGB32);
    in.fill(Qt::darkCyan);
    const QImage out = ScreenCapture::resizeForLLM(in, 1024);
    EXPECT_EQ(out.size(), c.output) << c.name;
    // Small enough: the same pixels, not a copy.
    EXPECT_EQ(out.cacheKey() == in.cacheKey(), c.input == c.output) << c.name;
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::darkCyan)) << c.name;
  }
  // A null image comes back as null, with no error.
  EXPECT_TRUE(ScreenCapture::resizeForLLM(QImage(), 1024).isNull());
}

TEST(WithThrowingTimeout, ResultErrorAndTimeout) {
  EXPECT_EQ(withThrowingTimeout<int>(5.0, [] { return 7; }), 7);

  EXPECT_THROW(withThrowingTimeout<int>(5.0, []() -> int { throw VistamarkError::displayNotFound(); }),
               VistamarkError);
  // EXPECT_THROW checks only the type, so the call is made again to look at the kind.
  try {
    withThrowingTimeout<int>(5.0, []() -> int { throw VistamarkError::displayNotFound(); });
  } catch (const VistamarkError& e) {
    EXPECT_EQ(e.kind(), VistamarkError::Kind::displayNotFound);
  }

  // Atomic because the operation sets it and this test reads it, whichever thread the operation
  // runs on.
  std::atomic<bool> finished{false};
  try {
    withThrowingTimeout<int>(0.05, [&] {
      // Long enough that the timer wins on any machine, however loaded.
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
      finished = true;
      return 1;
    });
    FAIL() << "the timer should have won";
  } catch (const VistamarkError& e) {
    // Running out of time is reported as a missing permission, so callers cannot tell the two
    // apart by kind.
    EXPECT_EQ(e.kind(), VistamarkError::Kind::permissionDenied);
    EXPECT_TRUE(finished) << "the error comes only after the operation has ended";
  }
}
