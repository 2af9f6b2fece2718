// A window read frame after frame, as a recording reads it: the frames follow the window when it
// changes size, is hidden and shown again (in a new frame of the window manager), and goes away.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <vector>

#include "X11Scene.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"
#include "platform/x11/X11Connection.h"

namespace glimmerpad_test {
namespace {

using vm::PlatformError;
using vm::ScreenGrabber;
using vm::X11Connection;

// What the next frame is: its image, or the error it threw.
struct Frame {
  QImage image;
  QString error;
};

Frame nextFrame(vm::ScreenFrameStream& stream) {
  try {
    return {stream.next(), {}};
  } catch (const PlatformError& error) {
    return {{}, error.message()};
  }
}

bool showsQuadrants(const Frame& frame, QSize size) {
  return frame.image.size() == size &&
         mismatches(frame.image, [&](int x, int y) { return quadrantColour(x, y, size.width(), size.height()); }) == 0;
}

void resize(uint32_t window, QSize size) {
  auto session = X11Connection::shared().acquire();
  const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
  xcb_configure_window(session->connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  session->sync();
}

void setMapped(uint32_t window, bool mapped) {
  auto session = X11Connection::shared().acquire();
  if (mapped) {
    xcb_map_window(session->connection, window);
  } else {
    xcb_unmap_window(session->connection, window);
  }
  session->sync();
}

TEST_F(X11Scene, WindowStreamFollowsTheWindowFrameAfterFrame) {
  std::unique_ptr<vm::ScreenFrameStream> stream = ScreenGrabber::shared()->openWindowStream(alpha.windowId(), false);
  ASSERT_TRUE(stream) << "the X11 grabber reads windows frame after frame";
  Frame frame;
  // Its own pixels where Beta covers it, as a single capture gives them.
  ASSERT_TRUE(waitUntil([&] { return showsQuadrants(frame = nextFrame(*stream), QSize(400, 300)); }))
      << frame.error.toStdString();
  EXPECT_EQ(frame.image, ScreenGrabber::shared()->captureWindow(alpha.windowId(), QSize(400, 300), false));

  resize(alpha.windowId(), QSize(520, 240));
  EXPECT_TRUE(waitUntil([&] { return showsQuadrants(frame = nextFrame(*stream), QSize(520, 240)); }))
      << frame.image.width() << "x" << frame.image.height() << " " << frame.error.toStdString();

  setMapped(alpha.windowId(), false);
  EXPECT_TRUE(waitUntil([&] { return (frame = nextFrame(*stream)).error.contains("not on screen"); }))
      << frame.error.toStdString();

  // Resized while hidden, then shown again (the window manager gives it a new frame): the frames
  // are of the window as it is now, the pixels a single capture reads, not the picture it had
  // when it was hidden. (The client need not repaint: what it shows is the server's.)
  resize(alpha.windowId(), QSize(300, 200));
  setMapped(alpha.windowId(), true);
  EXPECT_TRUE(waitUntil([&] {
    frame = nextFrame(*stream);
    return frame.image.size() == QSize(300, 200) &&
           frame.image == ScreenGrabber::shared()->captureWindow(alpha.windowId(), QSize(300, 200), false);
  })) << frame.image.width() << "x" << frame.image.height() << " " << frame.error.toStdString();

  alpha.stop();
  EXPECT_TRUE(waitUntil([&] { return (frame = nextFrame(*stream)).error.contains("does not exist"); }))
      << frame.error.toStdString();
}

// Frames for the video are the server's shared-memory segments themselves: the window's colours
// (QImage compares an RGB32 picture without its fourth byte, which is the server's), one segment
// for each frame still held, and frames still queued when the stream goes keep their pixels.
TEST_F(X11Scene, WindowStreamFramesForTheVideoAreItsFramesWithoutACopy) {
  std::unique_ptr<vm::ScreenFrameStream> stream = ScreenGrabber::shared()->openWindowStream(alpha.windowId(), false);
  ASSERT_TRUE(stream);
  Frame picture;
  ASSERT_TRUE(waitUntil([&] { return showsQuadrants(picture = nextFrame(*stream), QSize(400, 300)); }))
      << picture.error.toStdString();
  std::vector<QImage> held;
  for (int i = 0; i < 3; ++i) held.push_back(stream->nextForVideo());
  for (const QImage& frame : held) EXPECT_EQ(frame, picture.image);
  EXPECT_NE(held[0].constBits(), held[1].constBits());
  EXPECT_NE(held[1].constBits(), held[2].constBits());
  stream.reset();
  EXPECT_EQ(held[2], picture.image);
  held.clear();
  stream = ScreenGrabber::shared()->openWindowStream(alpha.windowId(), false);
  EXPECT_EQ(stream->nextForVideo(), picture.image);
}

}  // namespace
}  // namespace glimmerpad_test
