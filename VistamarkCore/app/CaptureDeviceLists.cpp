#include "app/CaptureDeviceLists.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/Log.h"
#include "core/MainThreadHandOver.h"
#include "platform/ThreadName.h"

namespace vm {
// What the reading thread shares with its owner. The thread keeps it alive: an owner that stops
// waiting for a hung read leaves it behind.
struct CaptureDeviceLists::Reader {
  std::shared_ptr<CaptureDevices> devices;
  QPointer<CaptureDeviceLists> owner;  // copied on the thread, followed on the main thread only
  std::mutex mutex;
  std::condition_variable wake;   // a read was asked for, or the owner is going
  std::condition_variable ended;  // the thread has finished
  bool wanted = false;
  bool ending = false;
  bool finished = false;
  std::thread thread;

  void run() {
    nameThisThread("device-list");
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return wanted || ending; });
      if (ending) break;
      wanted = false;
      lock.unlock();
      std::vector<CaptureDevice> cameras = devices->availableCameras();
      std::vector<CaptureDevice> microphones = devices->availableMicrophones();
      lock.lock();
      if (ending) break;
      // Posted under the lock: the owner, and so the application, is still there.
      postToMainThread([owner = owner, cameras = std::move(cameras), microphones = std::move(microphones)]() mutable {
        if (owner) owner->take(std::move(cameras), std::move(microphones));
      });
    }
    finished = true;
    ended.notify_all();
  }
};

CaptureDeviceLists::CaptureDeviceLists(std::shared_ptr<CaptureDevices> devices,
                                       const std::vector<QString>& watchedFolders, QObject* parent)
    : QObject(parent), reader_(std::make_shared<Reader>()) {
  reader_->devices = std::move(devices);
  reader_->owner = this;
  reader_->thread = std::thread([reader = reader_] { reader->run(); });
  QStringList folders;
  for (const QString& folder : watchedFolders) {
    if (QFileInfo(folder).isDir()) folders << folder;
  }
  if (!folders.isEmpty()) {
    watcher_ = new QFileSystemWatcher(folders, this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &CaptureDeviceLists::refresh);
  }
}

CaptureDeviceLists::~CaptureDeviceLists() {
  std::unique_lock lock(reader_->mutex);
  reader_->ending = true;
  reader_->wake.notify_all();
  if (reader_->ended.wait_for(lock, kReadBound, [this] { return reader_->finished; })) {
    lock.unlock();
    reader_->thread.join();
    return;
  }
  lock.unlock();
  Log::line(QStringLiteral("glimmerpad: the camera and microphone lists were still being read; not waiting"));
  reader_->thread.detach();
}

void CaptureDeviceLists::refresh() {
  {
    const std::lock_guard lock(reader_->mutex);
    reader_->wanted = true;
  }
  reader_->wake.notify_one();
}

void CaptureDeviceLists::take(std::vector<CaptureDevice> cameras, std::vector<CaptureDevice> microphones) {
  if (cameras == cameras_ && microphones == microphones_) return;
  cameras_ = std::move(cameras);
  microphones_ = std::move(microphones);
  emit changed();
}

}  // namespace vm
