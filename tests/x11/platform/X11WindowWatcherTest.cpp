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

// Asks for a new place and size of `window` as a pager would: the window manager carries it out.
void configure(uint32_t window, int x, int y, int width, int height) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const uint32_t values[] = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)};
  xcb_configure_window(c, window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(c);
  xcb_disconnect(c);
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
    const size_t before = reported.size();
    configure(window.windowId(), m.x, m.y, m.width, m.height);
    ASSERT_TRUE(waitUntil([&] {
      return reported.size() > before && reported.back().size() == QSizeF(m.width, m.height) &&
             reported.back() == vm::WindowServer::shared()->windowBounds(window.windowId());
    })) << m.x << " reported " << reported.size() << ": "
         << (reported.empty() ? QString() : QString("%1,%2 %3x%4").arg(reported.back().x()).arg(reported.back().y())
                                                .arg(reported.back().width()).arg(reported.back().height()))
                .toStdString()
         << " now " << [&] {
              auto b = vm::WindowServer::shared()->windowBounds(window.windowId());
              return b ? QString("%1,%2 %3x%4").arg(b->x()).arg(b->y()).arg(b->width()).arg(b->height()).toStdString()
                       : std::string("none");
            }();
    // Where the manager put it: near the requested place (its frame may offset the client).
    EXPECT_NEAR(reported.back().x(), m.x, 30);
    EXPECT_NEAR(reported.back().y(), m.y, 60);
  }

  // A second watch of the same window tells when the notices of the next move have arrived.
  std::vector<QRectF> second;
  auto other = watcher->watch(window.windowId(), [&](const QRectF& bounds) { second.push_back(bounds); });
  ASSERT_NE(other, nullptr);
  watch.reset();
  const size_t after = reported.size();
  configure(window.windowId(), 100, 100, 300, 200);
  ASSERT_TRUE(waitUntil([&] { return !second.empty() && second.back().size() == QSizeF(300, 200); }));
  EXPECT_EQ(reported.size(), after);
}

TEST(X11WindowWatcher, AWindowThatDoesNotExistCannotBeWatched) {
  auto watcher = std::make_shared<vm::X11WindowWatcher>();
  EXPECT_EQ(watcher->watch(0x3fffffff, [](const QRectF&) {}), nullptr);
  EXPECT_EQ(watcher->watch(0, [](const QRectF&) {}), nullptr);
}

}  // namespace
