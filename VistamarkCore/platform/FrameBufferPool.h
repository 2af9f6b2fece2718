#pragma once
// Pixel buffers for a stream of frames of one size (a recording: thirty 8-MB images a second).
// Each buffer is mapped once, its pages touched when it is made, and then reused: a fresh 1080p
// image per frame costs two thousand page faults, and on a busy machine they came in the middle
// of a capture. An image handed out holds its buffer until its last copy is gone, on whatever
// thread that happens; the buffer then waits for reuse, or goes back to the system when enough
// wait already or the pool is gone. Thread-safe.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>

namespace vm {

class FrameBufferPool {
 public:
  // Buffers for images of `size` in `format` (32 bits a pixel); `prepared` of them are made now,
  // and at most `keptFree` wait for reuse at a time.
  FrameBufferPool(QSize size, QImage::Format format, size_t prepared = 2, size_t keptFree = 6);
  // Buffers still held by images are unmapped when those images go.
  ~FrameBufferPool();
  FrameBufferPool(const FrameBufferPool&) = delete;
  FrameBufferPool& operator=(const FrameBufferPool&) = delete;

  QSize size() const { return size_; }
  QImage::Format format() const { return format_; }
  // An image of the pool's size and format whose pixels are undefined; a null image when the
  // system has no memory for another buffer.
  QImage take();
  // Buffers mapped and not yet returned to the system, in use or waiting.
  size_t buffersMapped() const;

 private:
  struct Shared;
  const QSize size_;
  const QImage::Format format_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vm
