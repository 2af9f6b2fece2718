#include "platform/FrameBufferPool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace vm {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

struct FrameBufferPool::Shared {
  // What an image handed out holds: its buffer, and the pool to give it back to.
  struct Lease {
    std::shared_ptr<Shared> pool;
    void* buffer;
  };

  size_t bytes = 0;     // of one buffer, as mapped
  size_t keptFree = 0;
  std::mutex mutex;
  std::vector<void*> waiting;  // buffers free for reuse
  size_t mapped = 0;
  bool open = true;

  // A new buffer with its pages in place; null when the system refuses.
  void* map() const {
    void* buffer = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) return nullptr;
    // Whole huge pages where the system offers them: a few faults per buffer instead of
    // thousands, and fewer TLB misses for the copies that fill it. Freed with the mapping.
    if (bytes >= kHugePage) (void)::madvise(buffer, bytes, MADV_HUGEPAGE);
    // Touched now, not during the capture that first fills it.
#ifdef MADV_POPULATE_WRITE
    if (::madvise(buffer, bytes, MADV_POPULATE_WRITE) == 0) return buffer;
#endif
    for (size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(buffer)[at] = 0;
    return buffer;
  }
};

FrameBufferPool::FrameBufferPool(QSize size, QImage::Format format, size_t prepared, size_t keptFree)
    : size_(size), format_(format), shared_(std::make_shared<Shared>()) {
  const size_t pixels = size_t(std::max(size.width(), 0)) * size_t(std::max(size.height(), 0)) * 4;
  const size_t page = pixels >= kHugePage ? kHugePage : 4096;
  shared_->bytes = std::max<size_t>((pixels + page - 1) / page * page, page);
  shared_->keptFree = std::max<size_t>(keptFree, 1);
  std::lock_guard lock(shared_->mutex);
  for (size_t i = 0; i < std::min(prepared, shared_->keptFree) && !size.isEmpty(); ++i) {
    void* buffer = shared_->map();
    if (!buffer) break;
    shared_->waiting.push_back(buffer);
    ++shared_->mapped;
  }
}

FrameBufferPool::~FrameBufferPool() {
  std::lock_guard lock(shared_->mutex);
  shared_->open = false;
  for (void* buffer : shared_->waiting) ::munmap(buffer, shared_->bytes);
  shared_->mapped -= shared_->waiting.size();
  shared_->waiting.clear();
}

size_t FrameBufferPool::buffersMapped() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->mapped;
}

QImage FrameBufferPool::take() {
  if (size_.isEmpty()) return {};
  void* buffer = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->waiting.empty()) {
      buffer = shared_->waiting.back();
      shared_->waiting.pop_back();
    }
  }
  if (!buffer) {
    buffer = shared_->map();
    if (!buffer) return {};
    std::lock_guard lock(shared_->mutex);
    ++shared_->mapped;
  }
  auto* lease = new Shared::Lease{shared_, buffer};
  const auto giveBack = [](void* info) {
    std::unique_ptr<Shared::Lease> lease(static_cast<Shared::Lease*>(info));
    Shared& pool = *lease->pool;
    std::lock_guard lock(pool.mutex);
    if (pool.open && pool.waiting.size() < pool.keptFree) {
      pool.waiting.push_back(lease->buffer);
      return;
    }
    ::munmap(lease->buffer, pool.bytes);
    --pool.mapped;
  };
  QImage image(static_cast<uchar*>(buffer), size_.width(), size_.height(), qsizetype(size_.width()) * 4, format_,
               giveBack, lease);
  if (image.isNull()) {
    giveBack(lease);
    return {};
  }
  return image;
}

}  // namespace vm
