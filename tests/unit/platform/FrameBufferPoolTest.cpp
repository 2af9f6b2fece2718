#include <gtest/gtest.h>

#include <QImage>

#include <thread>
#include <vector>

#include "platform/FrameBufferPool.h"

using namespace vm;

// A recording's frames come back to the pool when the encoder lets go of them, on its own
// thread: the next capture reads into one of them instead of mapping fresh memory.
TEST(FrameBufferPool, AFrameLetGoOfOnAnyThreadIsReused) {
  FrameBufferPool pool(QSize(640, 360), QImage::Format_RGB32, 1);
  EXPECT_EQ(pool.buffersMapped(), 1u);
  QImage frame = pool.take();
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.size(), QSize(640, 360));
  EXPECT_EQ(frame.format(), QImage::Format_RGB32);
  frame.fill(Qt::red);
  const uchar* buffer = frame.constBits();
  std::thread([copy = std::exchange(frame, QImage())] { (void)copy.pixel(0, 0); }).join();
  const QImage next = pool.take();
  EXPECT_EQ(next.constBits(), buffer);
  EXPECT_EQ(pool.buffersMapped(), 1u);
}

// Frames handed out stay valid as long as someone holds them; a pool whose frames have all come
// back keeps only a few, and none once it is gone.
TEST(FrameBufferPool, KeepsAFewFreeBuffersAndFreesTheRest) {
  std::vector<QImage> queued;
  auto pool = std::make_unique<FrameBufferPool>(QSize(64, 64), QImage::Format_RGB32, 0, 3);
  EXPECT_EQ(pool->buffersMapped(), 0u);
  for (int i = 0; i < 10; ++i) {
    queued.push_back(pool->take());
    queued.back().fill(QColor(i, 0, 0));
  }
  EXPECT_EQ(pool->buffersMapped(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(qRed(queued[i].pixel(63, 63)), i);  // no buffer handed out twice
  queued.resize(2);
  EXPECT_EQ(pool->buffersMapped(), 5u);  // two held, three waiting
  pool.reset();
  // The two still held outlive the pool and are freed with the last image.
  EXPECT_EQ(qRed(queued[1].pixel(0, 0)), 1);
  queued.clear();
}

// An empty size gives no buffer at all: callers fall back to an image of their own.
TEST(FrameBufferPool, AnEmptySizeGivesNullImages) {
  FrameBufferPool pool(QSize(0, 10), QImage::Format_RGB32);
  EXPECT_TRUE(pool.take().isNull());
  EXPECT_EQ(pool.buffersMapped(), 0u);
}
