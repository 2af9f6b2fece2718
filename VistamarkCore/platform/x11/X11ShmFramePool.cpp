#include "platform/x11/X11ShmFramePool.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <mutex>
#include <vector>

namespace vm {
namespace {

// A segment unmapped on our side whose server side is still attached on `connection`.
struct LetGo {
  xcb_connection_t* connection = nullptr;
  uint32_t segment = 0;
};

std::mutex& letGoMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<LetGo>& letGoSegments() {
  static std::vector<LetGo> segments;
  return segments;
}

// Detaches, on the server, the segments let go on `s`'s connection; those of a connection since
// closed went with it.
void detachLetGo(X11Session& s) {
  std::vector<LetGo> segments;
  {
    std::lock_guard lock(letGoMutex());
    segments.swap(letGoSegments());
  }
  for (const LetGo& letGo : segments) {
    // Checked and discarded: an error never lands in the shared connection's event queue.
    if (letGo.connection == s.connection)
      xcb_discard_reply(s.connection, xcb_shm_detach_checked(s.connection, letGo.segment).sequence);
  }
}

}  // namespace

std::optional<X11ShmSegment> attachShmSegment(X11Session& s, size_t size) {
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return std::nullopt;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return std::nullopt;
  }
  const uint32_t segment = xcb_generate_id(s.connection);
  const std::optional<QString> error = s.check(xcb_shm_attach_checked(s.connection, segment, id, 0));
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    shmdt(address);
    s.hasShm = false;
    return std::nullopt;
  }
  return X11ShmSegment{segment, id, address, size};
}

X11ShmFramePool* X11ShmFramePool::forFrames(std::unique_ptr<X11ShmFramePool>& pool, QSize size) {
  const size_t bytes = size_t(size.width()) * 4 * size_t(size.height());
  if (!pool || pool->bytes() != bytes)
    pool = std::make_unique<X11ShmFramePool>(bytes, kRecordingFrames, kRecordingFramesKeptFree);
  return pool.get();
}

struct X11ShmFramePool::Shared {
  struct Segment {
    xcb_connection_t* connection = nullptr;  // where it is attached
    uint32_t serverId = 0;
    void* address = nullptr;  // null once unmapped
    bool inUse = false;
  };

  mutable std::mutex mutex;
  std::vector<Segment> segments;  // an unmapped one's slot is made again when needed
  size_t most = 0;
  size_t keptFree = 0;
  bool poolGone = false;

  // Under mutex: unmaps `segment` and leaves its server side for the next read.
  void letGo(Segment& segment) {
    shmdt(segment.address);
    segment.address = nullptr;
    segment.inUse = false;
    std::lock_guard lock(letGoMutex());
    letGoSegments().push_back(LetGo{segment.connection, segment.serverId});
  }

  void giveBack(int index) {
    std::lock_guard lock(mutex);
    Segment& segment = segments[size_t(index)];
    segment.inUse = false;
    size_t waiting = 0;
    for (const Segment& other : segments) waiting += other.address && !other.inUse ? 1 : 0;
    if (poolGone || waiting > keptFree) letGo(segment);
  }
};

X11ShmFramePool::X11ShmFramePool(size_t bytes, size_t most, size_t keptFree)
    : bytes_(bytes), shared_(std::make_shared<Shared>()) {
  shared_->most = most;
  shared_->keptFree = keptFree;
}

X11ShmFramePool::~X11ShmFramePool() {
  std::lock_guard lock(shared_->mutex);
  shared_->poolGone = true;
  for (Shared::Segment& segment : shared_->segments)
    if (segment.address && !segment.inUse) shared_->letGo(segment);
}

int X11ShmFramePool::acquire(X11Session& s) {
  detachLetGo(s);
  if (!s.hasShm || bytes_ == 0) return -1;
  std::unique_lock lock(shared_->mutex);
  size_t mapped = 0;
  for (size_t i = 0; i < shared_->segments.size(); ++i) {
    Shared::Segment& segment = shared_->segments[i];
    if (segment.address && !segment.inUse && segment.connection != s.connection) {
      // The connection was opened again since: the server's side went with the old one.
      shmdt(segment.address);
      segment.address = nullptr;
    }
    if (segment.address && !segment.inUse) {
      segment.inUse = true;
      return int(i);
    }
    mapped += segment.address ? 1 : 0;
  }
  if (mapped >= shared_->most) return -1;
  // Frames coming back on other threads do not wait for the round trip that attaches a new one.
  // Only the holder of the connection's lock makes segments, so none is made meanwhile.
  lock.unlock();

  const std::optional<X11ShmSegment> attached = attachShmSegment(s, bytes_);
  if (!attached) return -1;
  const Shared::Segment made{s.connection, attached->segment, attached->address, true};
  lock.lock();
  for (size_t i = 0; i < shared_->segments.size(); ++i) {
    if (!shared_->segments[i].address) {
      shared_->segments[i] = made;
      return int(i);
    }
  }
  shared_->segments.push_back(made);
  return int(shared_->segments.size() - 1);
}

uint32_t X11ShmFramePool::serverSegment(int index) const {
  std::lock_guard lock(shared_->mutex);
  return shared_->segments[size_t(index)].serverId;
}

QImage X11ShmFramePool::wrap(int index, int width, int height, int stride) {
  void* address = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    address = shared_->segments[size_t(index)].address;
  }
  // What a frame holds of its segment.
  struct FrameHold {
    std::shared_ptr<Shared> shared;
    int index = -1;
  };
  auto* hold = new FrameHold{shared_, index};
  const auto release = [](void* info) {
    auto* held = static_cast<FrameHold*>(info);
    held->shared->giveBack(held->index);
    delete held;
  };
  QImage image(static_cast<uchar*>(address), width, height, stride, QImage::Format_RGB32, release, hold);
  if (image.isNull()) {
    // Qt refused the buffer (a size it cannot hold): it called no clean-up.
    release(hold);
  }
  return image;
}

void X11ShmFramePool::giveBack(int index) { shared_->giveBack(index); }

size_t X11ShmFramePool::segmentsMapped() const {
  std::lock_guard lock(shared_->mutex);
  size_t mapped = 0;
  for (const Shared::Segment& segment : shared_->segments) mapped += segment.address ? 1 : 0;
  return mapped;
}

}  // namespace vm
