// Window discovery and still capture on top of the X11 backends, with real windows.
#include <QImage>
#include <gtest/gtest.h>

#include "X11Scene.h"
#include "core/ScreenCapture.h"
#include "core/WindowDiscovery.h"

namespace glimmerpad_test {
namespace {

using vm::ScreenCapture;
using vm::WindowDiscovery;
using vm::WindowInfo;

std::optional<WindowInfo> listed(const std::vector<WindowInfo>& windows, int64_t id, int* index) {
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].windowId == id) {
      *index = static_cast<int>(i);
      return windows[i];
    }
  }
  return std::nullopt;
}

TEST_F(X11Scene, ZOrderListHasBothWindowsFrontToBackAndNotOurOwn) {
  TestWindowProcess own;
  ASSERT_TRUE(own.start({"--class", "glimmerpad", "--title", "Overlay", "--geometry", "100x100+50+600"}));
  ASSERT_TRUE(waitUntil([&] { return findEntry(own.windowId()).has_value(); }));

  auto windows = WindowDiscovery::listWindowsByZOrder();
  int a = -1, b = -1, o = -1;
  auto alphaInfo = listed(windows, alpha.windowId(), &a);
  auto betaInfo = listed(windows, beta.windowId(), &b);
  ASSERT_TRUE(alphaInfo && betaInfo);
  EXPECT_LT(b, a);
  EXPECT_FALSE(listed(windows, own.windowId(), &o));

  const uint32_t display = primaryId();
  WindowInfo expected{"AlphaApp", "Alpha One", alpha.pid(), alpha.windowId(), 100, 120, 400, 300,
                      display, "0,0,1920,1080"};
  EXPECT_EQ(*alphaInfo, expected);
  EXPECT_EQ(betaInfo->appName, "BetaApp");
  EXPECT_EQ(betaInfo->pid, beta.pid());
}

TEST_F(X11Scene, ActivatingByAFragmentInOtherCaseBringsTheWindowToTheFront) {
  vm::ActivateResult result = WindowDiscovery::activateWindow("PHAAP");
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, "Activated AlphaApp (1 window(s) raised)");
  EXPECT_TRUE(waitUntil([&] { return stackIndex(alpha.windowId()) < stackIndex(beta.windowId()); }));

  auto found = WindowDiscovery::findWindows("betaapp");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].windowId, beta.windowId());  // matched to the window-server row
}

TEST_F(X11Scene, LongWindowClassesAreListedWhole) {
  for (int length : {1000, 3000}) {
    SCOPED_TRACE(length);
    const QString windowClass = QStringLiteral("Long") + QString(length - 4, QLatin1Char('x'));
    TestWindowProcess window;
    ASSERT_TRUE(window.start({"--class", windowClass, "--title", "Long", "--geometry", "120x100+700+500"}));
    std::optional<WindowInfo> info;
    EXPECT_TRUE(waitUntil([&] {
      for (const WindowInfo& w : WindowDiscovery::listWindows()) {
        if (w.windowId == window.windowId()) info = w;
      }
      return info.has_value();
    }));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->appName, windowClass);
  }
}

TEST_F(X11Scene, RegionCaptureHoldsExactlyThePixelsOnScreen) {
  QImage image = ScreenCapture::captureRegion(180, 240, 100, 60, false).image;
  ASSERT_EQ(image.size(), QSize(100, 60));
  int wrong = mismatches(image, [](int x, int y) {
    return quadrantColour(180 + x - kAlphaRect.x(), 240 + y - kAlphaRect.y(), 400, 300);
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(X11Scene, WindowCaptureKeepsTheCoveredPixels) {
  vm::CapturedImage result;
  ASSERT_TRUE(waitUntil([&] {
    result = ScreenCapture::captureWindow(alpha.windowId(), false);
    const QImage& image = result.image;
    return image.size() == QSize(400, 300) && image.pixelColor(350, 50) == QColor(0, 0xff, 0);
  }));
  EXPECT_EQ(result.width, 400);
  EXPECT_EQ(result.height, 300);
}

}  // namespace
}  // namespace glimmerpad_test
