// The segments frames for the video are read into: one frame holds a segment until its last copy
// goes, no more than the bound are made (reads beyond take the ordinary path), and no more than
// the kept number wait for reuse.
#include <gtest/gtest.h>

#include "X11Scene.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ShmFramePool.h"

namespace glimmerpad_test {
namespace {

using vm::X11Connection;
using vm::X11ShmFramePool;

int acquire(X11ShmFramePool& pool) {
  auto session = X11Connection::shared().acquire();
  return pool.acquire(*session);
}

TEST_F(X11Scene, ShmFramePoolLendsEachSegmentToOneFrameAtATime) {
  constexpr int kSide = 64;
  X11ShmFramePool pool(size_t(kSide) * kSide * 4, 2, 1);
  const int first = acquire(pool);
  const int second = acquire(pool);
  ASSERT_GE(first, 0) << "the test server shares memory";
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(acquire(pool), -1) << "two at most";

  QImage frame = pool.wrap(first, kSide, kSide, kSide * 4);
  ASSERT_FALSE(frame.isNull());
  frame.fill(Qt::red);
  QImage copy = frame;
  frame = QImage();  // the copy still holds the segment
  pool.giveBack(second);
  EXPECT_EQ(acquire(pool), second);
  EXPECT_EQ(acquire(pool), -1);
  EXPECT_EQ(copy.pixelColor(10, 10), QColor(Qt::red));
  copy = QImage();
  EXPECT_EQ(acquire(pool), first);

  // Both back: one waits for reuse, the other goes.
  pool.giveBack(first);
  pool.giveBack(second);
  EXPECT_EQ(pool.segmentsMapped(), 1u);
  EXPECT_GE(acquire(pool), 0);
  EXPECT_GE(acquire(pool), 0) << "a segment made again where one went";
}

TEST_F(X11Scene, ShmFramePoolFramesOutliveThePool) {
  constexpr int kSide = 32;
  QImage frame;
  {
    X11ShmFramePool pool(size_t(kSide) * kSide * 4, 4, 4);
    const int index = acquire(pool);
    ASSERT_GE(index, 0);
    frame = pool.wrap(index, kSide, kSide, kSide * 4);
    frame.fill(Qt::blue);
  }
  EXPECT_EQ(frame.pixelColor(5, 5), QColor(Qt::blue));
  frame = QImage();
  // The segment's server side is detached with the next pool's first read, on the same
  // connection, without an error in its queue.
  X11ShmFramePool next(size_t(kSide) * kSide * 4, 1, 1);
  EXPECT_GE(acquire(next), 0);
  auto session = X11Connection::shared().acquire();
  EXPECT_TRUE(session->sync());
}

}  // namespace
}  // namespace glimmerpad_test
