// Following one window through the X server's notices: a move or resize made by someone else is
// reported with the window's new bounds; nothing after the watch ends; a window that does not
// exist cannot be watched.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "platform/WindowServer.h"
#include "platform/x11/X11WindowWatcher.h"

namespace {

using glimmerpad_test::waitUntil;

// Asks for a new place and size of `window` as a pager would, until the window manager has
// carried it out (it may drop a request that comes while it is still placing a new window).
// Returns the window's bounds then.
std::optional<QRectF> configure(uint32_t window, int x, int y, int width, int height) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const uint32_t values[] = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)};
  std::optional<QRectF> bounds;
  for (int attempt = 0; attempt < 10 && !bounds; ++attempt) {
    xcb_configure_window(c, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
    waitUntil(
        [&] {
          auto now = vm::WindowServer::shared()->windowBounds(window);
          if (now && now->size() == QSizeF(width, height) && std::abs(now->x() - x) < 30) bounds = now;
          return bounds.has_value();
        },
        std::chrono::milliseconds(500));
  }
  xcb_disconnect(c);
  return bounds;
}

TEST(X11WindowWatcher, ReportsMovesAndResizesOfTheOneWindowUntilTheWatchEnds) {
  glimmerpad_test::TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "WatchedApp", "--geometry", "300x200+100+100"}));
  auto watcher = std::make_shared<vm::X11WindowWatcher>();
  std::vector<QRectF> reported;
  auto watch = watcher->watch(window.windowId(), [&](const QRectF& bounds) { reported.push_back(bounds); });
  ASSERT_NE(watch, nullptr);

  const struct {
    int x, y, width, height;
  } moves[] = {{400, 250, 300, 200}, {420, 260, 500, 350}};
  for (const auto& m : moves) {
    const std::optional<QRectF> bounds = configure(window.windowId(), m.x, m.y, m.width, m.height);
    ASSERT_TRUE(bounds) << "the window manager did not move the window";
    // The last report is where the window is now.
    EXPECT_TRUE(waitUntil([&] {
      return !reported.empty() && reported.back() == vm::WindowServer::shared()->windowBounds(window.windowId());
    })) << m.x;
    EXPECT_EQ(reported.back().size(), QSizeF(m.width, m.height));
  }

  // A second watch of the same window tells when the notices of the next move have arrived.
  std::vector<QRectF> second;
  auto other = watcher->watch(window.windowId(), [&](const QRectF& bounds) { second.push_back(bounds); });
  ASSERT_NE(other, nullptr);
  watch.reset();
  const size_t after = reported.size();
  const std::optional<QRectF> bounds = configure(window.windowId(), 100, 100, 300, 200);
  ASSERT_TRUE(bounds);
  ASSERT_TRUE(waitUntil([&] {
    return !second.empty() && second.back() == vm::WindowServer::shared()->windowBounds(window.windowId());
  }));
  EXPECT_EQ(reported.size(), after);
}

TEST(X11WindowWatcher, AWindowThatDoesNotExistCannotBeWatched) {
  auto watcher = std::make_shared<vm::X11WindowWatcher>();
  EXPECT_EQ(watcher->watch(0x3fffffff, [](const QRectF&) {}), nullptr);
  EXPECT_EQ(watcher->watch(0, [](const QRectF&) {}), nullptr);
}

}  // namespace
