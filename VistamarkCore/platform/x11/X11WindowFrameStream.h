#pragma once
// A window's own pixels frame after frame (a recording of it), read from its top-level's
// off-screen pixmap (XComposite). Which top-level holds the window is looked up once a second;
// each frame asks for the window's place, its state and its pixels at once and waits for the
// server once, unless the window moved or changed size since the frame before (then once more).
// The pixmap is named afresh for every frame, so a window mapped again or resized is never read
// from a stale one. Frames of an opaque window are read into buffers reused from frame to frame,
// and frames for the video straight into shared-memory segments that go on as the frames.
#include <QRect>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

#include "platform/FrameBufferPool.h"
#include "platform/ScreenFrameStream.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ShmFramePool.h"

namespace vm {

class X11WindowFrameStream : public ScreenFrameStream {
 public:
  // The windows must already be redirected off-screen.
  X11WindowFrameStream(uint32_t windowId, bool showsCursor);
  QImage next() override;
  QImage nextForVideo() override;

 private:
  struct TopLevel {
    xcb_window_t window = XCB_NONE;
    uint8_t depth = 0;
    xcb_visualid_t visual = 0;
  };
  // Finds the top-level that holds the window; throws when the window is gone.
  void resolve(X11Session& s);
  QImage capture(bool forVideo);
  QImage read(X11Session& s, xcb_pixmap_t pixmap, bool forVideo);
  // Where frames of `size` are read into; none for a window with an alpha channel.
  FrameBufferPool* poolFor(QSize size);
  // The segments frames of `size` for the video are read into; none for a window with an alpha
  // channel.
  X11ShmFramePool* segmentsFor(QSize size, bool forVideo);

  const uint32_t windowId_;
  const bool showsCursor_;
  std::optional<TopLevel> top_;
  std::chrono::steady_clock::time_point resolvedAt_;
  QRect part_;  // what the previous frame read, in the top-level's pixmap
  std::unique_ptr<FrameBufferPool> pool_;
  std::unique_ptr<X11ShmFramePool> segments_;
};

}  // namespace vm
