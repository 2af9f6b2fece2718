#pragma once
// Decoded History thumbnails, kept per session folder together with the stamp of the file they
// came from (size, modification time, inode): a reload decodes only the thumbnails that are new
// or changed, not all of them every time a recording touches its folder. Safe to use from
// several scans at once.
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace vm {

class ThumbnailMemo {
 public:
  // `prepare` turns a decoded thumbnail into what is kept (the card's size, say).
  explicit ThumbnailMemo(std::function<QImage(const QImage&)> prepare = {});

  // The folder's thumbnail, decoded only when its file differs from the last one decoded for it;
  // nothing when it has none or it cannot be read.
  std::optional<QImage> load(const QString& sessionDir);
  // Forgets every folder but these (those the list no longer shows).
  void keepOnly(const QSet<QString>& sessionDirs);
  // Thumbnails decoded so far.
  int decodes() const;

 private:
  struct Stamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    QImage image;
  };

  std::function<QImage(const QImage&)> prepare_;
  mutable std::mutex mutex_;
  QHash<QString, Entry> entries_;
  int decodes_ = 0;
};

}  // namespace vm
