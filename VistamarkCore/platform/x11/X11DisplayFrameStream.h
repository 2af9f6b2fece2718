#pragma once
// A display, or a rectangle of one, read frame after frame (a recording of it) from the root
// window. Where the display lies among the monitors is looked up once a second; each frame asks
// for the pixels (through shared memory) and the pointer at once and waits for the server once.
// Frames are read into buffers reused from frame to frame, and frames for the video straight into
// shared-memory segments that go on as the frames.
#include <QRect>
#include <QRectF>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/FrameBufferPool.h"
#include "platform/ScreenFrameStream.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ShmFramePool.h"

namespace vm {

class X11DisplayFrameStream : public ScreenFrameStream {
 public:
  // `sourceInPoints` is relative to the display's origin; none: the whole display.
  X11DisplayFrameStream(uint32_t displayId, std::optional<QRectF> sourceInPoints, bool showsCursor);
  QImage next() override;
  QImage nextForVideo() override;

 private:
  QImage capture(bool forVideo);
  // The rectangle of the root window to read; throws when the display is gone.
  void resolve(X11Session& s);

  const uint32_t displayId_;
  const std::optional<QRectF> sourceInPoints_;
  const bool showsCursor_;
  std::optional<QRect> source_;  // in root pixels, inside the root window
  std::chrono::steady_clock::time_point resolvedAt_;
  std::unique_ptr<FrameBufferPool> pool_;
  std::unique_ptr<X11ShmFramePool> segments_;
};

}  // namespace vm
