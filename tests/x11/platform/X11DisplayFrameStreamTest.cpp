// A display, and a rectangle of it, read frame after frame as a recording of them reads them:
// each frame is what a still capture gives, and a frame still held keeps its own pixels while
// later ones are read into reused buffers. The same for frames for the video, which are the
// server's shared-memory segments themselves (their fourth byte the server's: QImage compares and
// reads an RGB32 picture's colours without it), and which outlive their stream.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "X11Scene.h"
#include "platform/ScreenGrabber.h"
#include "platform/x11/X11Connection.h"

namespace glimmerpad_test {
namespace {

using vm::ScreenGrabber;

void setMapped(uint32_t window, bool mapped) {
  auto session = vm::X11Connection::shared().acquire();
  if (mapped) {
    xcb_map_window(session->connection, window);
  } else {
    xcb_unmap_window(session->connection, window);
  }
  session->sync();
}

TEST_F(X11Scene, DisplayStreamFramesAreWhatAStillCaptureGives) {
  const vm::PlatformDisplay display = vm::DisplayProvider::shared()->displays().front();
  const QRectF region(80, 90, 500, 400);  // Alpha and Beta, from the display's corner
  struct Case {
    const char* name;
    std::optional<QRectF> source;
    std::function<QImage()> still;
  };
  const Case cases[] = {
      {"the whole display", std::nullopt,
       [&] { return ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false); }},
      {"a rectangle of it", region,
       [&] { return ScreenGrabber::shared()->captureDisplayRect(display.id, region, QSize(500, 400), false); }},
  };
  for (const Case& c : cases) {
    for (const bool forVideo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (forVideo ? ", frames for the video" : ", frames for pictures"));
      std::unique_ptr<vm::ScreenFrameStream> stream =
          ScreenGrabber::shared()->openDisplayStream(display.id, c.source, false);
      ASSERT_TRUE(stream) << "the X11 grabber reads displays frame after frame";
      const auto next = [&] { return forVideo ? stream->nextForVideo() : stream->next(); };
      // Nothing moves on the screen: a frame equals the still capture taken beside it.
      QImage frame, still;
      EXPECT_TRUE(waitUntil([&] {
        frame = next();
        still = c.still();
        return frame == still;
      })) << frame.width() << "x" << frame.height() << " against " << still.width() << "x" << still.height();

      // A frame held (queued for the encoder) while Beta goes away and more frames are read keeps
      // Beta; the frames read since show what lay beneath it.
      const QImage held = next();
      const QPoint inBeta = c.source ? QPoint(450 - 80, 300 - 90) : QPoint(450, 300);
      ASSERT_EQ(held.pixelColor(inBeta), kBetaColour);
      setMapped(beta.windowId(), false);
      std::vector<QImage> later;
      EXPECT_TRUE(waitUntil([&] {
        later.push_back(next());
        if (later.size() > 8) later.erase(later.begin());  // buffers go back to be read into again
        return later.back().pixelColor(inBeta) != kBetaColour;
      }));
      EXPECT_EQ(held.pixelColor(inBeta), kBetaColour);
      setMapped(beta.windowId(), true);
      EXPECT_TRUE(waitUntil([&] { return next().pixelColor(inBeta) == kBetaColour; }));

      // Frames still queued when the recording's stream goes keep their pixels; a stream opened
      // after them reads on.
      QImage queued;
      EXPECT_TRUE(waitUntil([&] { return (queued = next()) == c.still(); }));  // Beta drawn again
      const QImage expected = queued.copy();
      stream.reset();
      EXPECT_EQ(queued, expected);
      stream = ScreenGrabber::shared()->openDisplayStream(display.id, c.source, false);
      EXPECT_TRUE(waitUntil([&] { return next() == c.still(); }));
    }
  }
}

}  // namespace
}  // namespace glimmerpad_test
