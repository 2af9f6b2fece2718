/*
 * Serves thumbnails from memory while the file's stamp is unchanged, and otherwise decodes,
 * prepares and stores them again. One mutex guards the entries and the decode counter.
 */
#include "history/ThumbnailMemo.h"

#include <QFile>

#include <sys/stat.h>

#include "core/ThumbnailCache.h"

namespace vm {

ThumbnailMemo::ThumbnailMemo(std::function<QImage(const QImage&)> prepare) : prepare_(std::move(prepare)) {}

std::optional<QImage> ThumbnailMemo::load(const QString& sessionDir) {
  struct stat st {};
  if (::stat(QFile::encodeName(ThumbnailCache::thumbnailPath(sessionDir)).constData(), &st) != 0) {
    std::lock_guard lock(mutex_);
    entries_.remove(sessionDir);
    return std::nullopt;
  }
  // Taken before decoding: if the file is replaced meanwhile, the stored stamp is the old one, so
  // the next load sees a difference and decodes again.
  const Stamp stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                    quint64(st.st_ino)};
  {
    std::lock_guard lock(mutex_);
    const auto known = entries_.constFind(sessionDir);
    if (known != entries_.constEnd() && known->stamp == stamp) return known->image;
  }
  // Decoded outside the lock: other scans need not wait for it.
  std::optional<QImage> decoded = ThumbnailCache::load(sessionDir);
  std::lock_guard lock(mutex_);
  // Failed decodes count too, as this comes before the result is checked.
  ++decodes_;
  if (!decoded) {
    entries_.remove(sessionDir);
    return std::nullopt;
  }
  // prepare_ runs with the mutex held, so it must not call back into this object.
  const QImage kept = prepare_ ? prepare_(*decoded) : *decoded;
  entries_.insert(sessionDir, {stamp, kept});
  return kept;
}

void ThumbnailMemo::keepOnly(const QSet<QString>& sessionDirs) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (sessionDirs.contains(it.key()))
      ++it;
    else
      it = entries_.erase(it);
  }
}

int ThumbnailMemo::decodes() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

}  // namespace vm
