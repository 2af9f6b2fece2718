// Window discovery and still capture on top of the X11 backends, with real windows.
#include <QImage>
#include <gtest/gtest.h>

#include "X11Scene.h"
#include "core/ScreenCapture.h"
#include "core/WindowDiscovery.h"

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace glimmerpad_test {
namespace {

using vm::ScreenCapture;
using vm::WindowDiscovery;
using vm::WindowInfo;

// Checks that window discovery and still capture give the right windows, titles and pixels on a
// real X server. Each test starts from the fixture's Alpha and Beta and adds windows of its own
// where it needs a special class, title or type. New windows are polled for before anything is
// concluded from a list, since they appear some time after they are started. The lists from
// discovery are compared with the window-server entries found by findEntry and stackIndex.
std::optional<WindowInfo> listed(const std::vector<WindowInfo>& windows, int64_t id, int* index) {
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].windowId == id) {
      *index = static_cast<int>(i);
      return windows[i];
    }
  }
  // The index is left as it was, so a caller that started with -1 still has -1 for a missing
  // window.
  return std::nullopt;
}

TEST_F(X11Scene, ZOrderListHasBothWindowsFrontToBackAndNotOurOwn) {
  TestWindowProcess own;
  ASSERT_TRUE(own.start({"--class", "glimmerpad", "--title", "Overlay", "--geometry", "100x100+50+600"}));
  // Waits for the window in the window server's list, which does include it. Only then does its
  // absence from the discovery list show that it was filtered out. It belongs to a process other
  // than the test, so the test's own process id cannot be what excludes it.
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
  // Compares the whole record: owner, title, process, window, position, size, display and the
  // display's frame as text.
  EXPECT_EQ(*alphaInfo, expected);
  EXPECT_EQ(betaInfo->appName, "BetaApp");
  EXPECT_EQ(betaInfo->pid, beta.pid());
}

TEST_F(X11Scene, ActivatingByAFragmentInOtherCaseBringsTheWindowToTheFront) {
  // The fragment spans both halves of "AlphaApp" (al-phaap-p), so it matches neither at the start
  // nor at a word, and only when case is ignored.
  vm::ActivateResult result = WindowDiscovery::activateWindow("PHAAP");
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, "Activated AlphaApp (1 window(s) raised)");
  EXPECT_TRUE(waitUntil([&] { return stackIndex(alpha.windowId()) < stackIndex(beta.windowId()); }));

  auto found = WindowDiscovery::findWindows("betaapp");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].windowId, beta.windowId());  // matched to the window-server row
}

// X returns a property only up to the length asked for, so a reader that stops after one short
// read would cut a long class. The whole name must come back at both lengths.
TEST_F(X11Scene, LongWindowClassesAreListedWhole) {
  for (int length : {1000, 3000}) {
    SCOPED_TRACE(length);
    // "Long" takes four characters, so a length of 1000 adds 996 more.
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
    // The region starts 80 pixels right of and 120 below Alpha's corner, so Alpha's colour edge at
    // row 150 falls on picture row 30. Its right end, x = 279, stays clear of Beta.
    return quadrantColour(180 + x - kAlphaRect.x(), 240 + y - kAlphaRect.y(), 400, 300);
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(X11Scene, WindowCaptureKeepsTheCoveredPixels) {
  vm::CapturedImage result;
  ASSERT_TRUE(waitUntil([&] {
    result = ScreenCapture::captureWindow(alpha.windowId(), false);
    const QImage& image = result.image;
    // This point is at (450, 170) on the screen, under Beta. Green there proves the pixels are
    // Alpha's own, and it is polled for because the client may still be repainting what was
    // covered.
    return image.size() == QSize(400, 300) && image.pixelColor(350, 50) == QColor(0, 0xff, 0);
  }));
  EXPECT_EQ(result.width, 400);
  EXPECT_EQ(result.height, 300);
}

// What xterm does: no _NET_WM_NAME, and WM_NAME typed COMPOUND_TEXT with its UTF-8 text wrapped in
// ESC % G ... ESC % @. A window with both names shows _NET_WM_NAME. The windows are this test's
// own plain X windows, so that no toolkit writes its names again.
TEST_F(X11Scene, TitlesAreNetWmNameFirstAndCompoundTextIsDecoded) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for.
  ASSERT_FALSE(xcb_connection_has_error(c));
  auto atom = [c](const char* name) {
    // The reply is allocated by xcb and must be freed by the caller, which the unique_ptr does on
    // every path.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
  };
  const xcb_atom_t netWmName = atom("_NET_WM_NAME"), compoundText = atom("COMPOUND_TEXT"),
                   utf8String = atom("UTF8_STRING");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // Makes a plain window whose WM_NAME is typed COMPOUND_TEXT. An empty netName leaves
  // _NET_WM_NAME unset, which is not the same as setting it to an empty text.
  auto window = [&](int16_t x, const std::string& wmName, const std::string& netName) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, 600, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds the instance and the class, each ended by a zero byte. sizeof counts all 12
    // bytes, where strlen would stop after the first 5.
    const char windowClass[] = "xterm\0XTerm";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof windowClass, windowClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, compoundText, 8,
                        uint32_t(wmName.size()), wmName.data());
    if (!netName.empty())
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8String, 8, uint32_t(netName.size()),
                          netName.data());
    // Mapped last, so the names and the class are already set when the window manager first sees
    // the window.
    xcb_map_window(c, w);
    return w;
  };
  // The three bytes between the escapes are UTF-8 for one character, U+2713, and the escapes
  // themselves must not appear in the title.
  const xcb_window_t xterm = window(800, "xterm \x1b%G\xe2\x9c\x93\x1b%@ build", "");
  // The two names differ, so the title shows which of the properties was used.
  const xcb_window_t both = window(1100, "caf\xe9", "Zweiter \xe2\x9c\x93");
  // xcb holds requests back in a buffer. Without the flush the windows might never reach the
  // server and the polls below would run out.
  xcb_flush(c);

  const QString decoded = QString::fromUtf8("xterm \u2713 build");
  // Falls back to a default entry while the window is not listed yet, so it can be called from the
  // first poll on.
  auto titleOf = [](uint32_t id) { return findEntry(id).value_or(vm::WindowServerEntry{}).title; };
  EXPECT_TRUE(waitUntil([&] { return titleOf(xterm) == decoded; })) << titleOf(xterm).value_or("(none)").toStdString();
  EXPECT_TRUE(waitUntil([&] { return titleOf(both) == QString::fromUtf8("Zweiter \u2713"); }))
      << titleOf(both).value_or("(none)").toStdString();
  // Set inside the loop so that the test cannot pass when the window is missing from the list. The
  // name hides the listed function from here on.
  bool listed = false;
  for (const WindowInfo& w : WindowDiscovery::listWindows()) {
    if (w.windowId != xterm) continue;
    listed = true;
    EXPECT_EQ(w.windowTitle, decoded);
  }
  EXPECT_TRUE(listed);
  xcb_disconnect(c);  // the windows go with the connection
}

// A panel (a dock window: a tray, a taskbar) is desktop furniture above the applications.
TEST_F(X11Scene, PanelsAreListedAboveTheApplicationLayer) {
  TestWindowProcess panel;
  ASSERT_TRUE(panel.start({"--class", "trayer", "--title", "panel", "--type", "dock", "--geometry", "200x30+0+0"}));
  // This wait matters for the layer check, as layerOf would otherwise report a default entry's
  // layer for a panel not listed yet.
  ASSERT_TRUE(waitUntil([&] { return findEntry(panel.windowId()).has_value(); }));
  auto layerOf = [](uint32_t id) { return findEntry(id).value_or(vm::WindowServerEntry{}).layer; };
  EXPECT_EQ(layerOf(panel.windowId()), vm::WindowServerEntry::kPanelLayer);
  EXPECT_EQ(layerOf(alpha.windowId()), 0);
  EXPECT_EQ(layerOf(beta.windowId()), 0);
}

}  // namespace
}  // namespace glimmerpad_test
