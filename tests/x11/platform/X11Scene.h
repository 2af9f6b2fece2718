#pragma once
// Two real windows with known pixels, titles and classes, for the X11 platform tests.
//
//   Alpha: quadrants pattern, 400x300 at (100,120), class "AlphaApp", title "Alpha One".
//   Beta:  solid #336699, 400x360 at (300,100), class "BetaApp", title "Beta Zwei – Ü ✓", started second
//          (so it is in front) and without _NET_WM_PID. It covers Alpha's whole right half.
#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowServer.h"

namespace glimmerpad_test {

inline const QRect kAlphaRect(100, 120, 400, 300);
inline const QRect kBetaRect(300, 100, 400, 360);
inline const QColor kBetaColour(0x33, 0x66, 0x99);

// Colour of the quadrants pattern at (x, y) of a w×h window.
inline QColor quadrantColour(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  if (!right && !bottom) return QColor(0xff, 0x00, 0x00);
  if (right && !bottom) return QColor(0x00, 0xff, 0x00);
  if (!right) return QColor(0x00, 0x00, 0xff);
  return QColor(0xff, 0xff, 0x00);
}

// Number of pixels of `image` that differ from `expected(x, y)` (alpha ignored).
template <typename Expected>
int mismatches(const QImage& image, Expected expected) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xffffff) != (expected(x, y).rgb() & 0xffffff)) ++count;
    }
  }
  return count;
}

inline std::optional<vm::WindowServerEntry> findEntry(uint32_t windowId) {
  for (const auto& entry : vm::WindowServer::shared()->onScreenWindows()) {
    if (entry.windowId == windowId) return entry;
  }
  return std::nullopt;
}

// Index of a window in the front-to-back list, -1 when absent.
inline int stackIndex(uint32_t windowId) {
  auto windows = vm::WindowServer::shared()->onScreenWindows();
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].windowId == windowId) return static_cast<int>(i);
  }
  return -1;
}

class X11Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(vm::DisplayProvider::shared()->displays().empty()) << "no X display";
    ASSERT_TRUE(alpha.start({"--title", "Alpha One", "--class", "AlphaApp", "--geometry",
                             "400x300+100+120", "--pattern", "quadrants"}));
    ASSERT_TRUE(beta.start({"--title", "Beta Zwei – Ü ✓", "--class", "BetaApp", "--geometry",
                            "400x360+300+100", "--color", "#336699", "--no-pid"}));
    // Both listed, Beta in front: the window manager has taken them in.
    ASSERT_TRUE(waitUntil([&] {
      int a = stackIndex(alpha.windowId()), b = stackIndex(beta.windowId());
      return a >= 0 && b >= 0 && b < a;
    }));
    // And the screen shows them (a compositing manager paints a moment later).
    ASSERT_TRUE(waitUntil([&] {
      return screenPixel(450, 300) == kBetaColour && screenPixel(150, 150) == QColor(0xff, 0, 0);
    }));
  }

  QColor screenPixel(int x, int y) const {
    return vm::ScreenGrabber::shared()
        ->captureDisplayRect(primaryId(), QRectF(x, y, 1, 1), QSize(1, 1), false)
        .pixelColor(0, 0);
  }

  uint32_t primaryId() const { return vm::DisplayProvider::shared()->displays().front().id; }

  TestWindowProcess alpha;
  TestWindowProcess beta;
};

}  // namespace glimmerpad_test
