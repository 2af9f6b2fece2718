#pragma once
// Shared-memory segments the X server writes a recording's frames into, each segment then handed
// on as the frame itself: a 1080p frame is not copied out of one segment into a picture of its
// own (8 MB a frame, a tenth of a busy recording's processor time). A segment stays with its frame
// until the frame's last copy goes, on whatever thread that happens (the encoder's, a second
// later), and then waits for the next read. The pixels are the server's words as they are: an
// opaque window's fourth byte is whatever the server left there, so these frames are for readers
// of colour only (the video encoder), never shown or saved as pictures.
//
// acquire() runs under the connection's lock (a read is being sent); the rest is thread-safe.
// Segments of a pool that is gone, or more than are kept waiting, are unmapped at once on our
// side and detached on the server's at the connection's next read through any pool.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/x11/X11Connection.h"

namespace vm {

// A segment of `size` bytes attached on both sides; none when it cannot be made here (SHM is then
// left as it is) or the server cannot attach it (SHM is then off for the connection, as with a
// remote server). Marked for removal at once: the kernel frees it once both sides have detached.
std::optional<X11ShmSegment> attachShmSegment(X11Session& s, size_t size);

class X11ShmFramePool {
 public:
  // A recording's frames: as many as the encoder's queue holds (a second of frames, at most 30)
  // and the frame being encoded, with room to spare; reads beyond copy.
  static constexpr size_t kRecordingFrames = 40;
  static constexpr size_t kRecordingFramesKeptFree = 4;
  // `pool`, made afresh with the recording bounds unless it already holds frames of `size`
  // (32-bit pixels); the pool.
  static X11ShmFramePool* forFrames(std::unique_ptr<X11ShmFramePool>& pool, QSize size);

  // Segments of `bytes` each; at most `most` at once (reads beyond take the ordinary path), at
  // most `keptFree` kept waiting for reuse.
  X11ShmFramePool(size_t bytes, size_t most, size_t keptFree);
  ~X11ShmFramePool();
  X11ShmFramePool(const X11ShmFramePool&) = delete;
  X11ShmFramePool& operator=(const X11ShmFramePool&) = delete;

  size_t bytes() const { return bytes_; }
  // A segment attached on both sides for one read, made when none waits: its index, or -1 when
  // `most` are in use or the server cannot attach one (a remote server: SHM is then off for the
  // connection, as for every other read).
  int acquire(X11Session& s);
  // The server's id of segment `index`.
  uint32_t serverSegment(int index) const;
  // The frame over segment `index` (from acquire), width × height 32-bit words `stride` bytes a
  // row, as Format_RGB32 whatever its fourth byte holds. The image holds the segment.
  QImage wrap(int index, int width, int height, int stride);
  // A segment whose read failed or was given up.
  void giveBack(int index);
  // Segments mapped on our side now, in use or waiting.
  size_t segmentsMapped() const;

 private:
  struct Shared;
  const size_t bytes_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vm
