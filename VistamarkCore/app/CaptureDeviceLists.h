#pragma once
// The cameras and microphones the status menu lists, read off the main thread: finding them opens
// every video node and connects to the sound server, which may take long or hang, and the menu
// is rebuilt at every change of annotate mode's regions. The lists are read again when the menu
// is about to open and when a folder of device nodes changes (a camera or a headset plugged in);
// the menu shows the lists of the last read that came back. Main thread only, but for its
// reading thread.
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/CaptureDevices.h"

class QFileSystemWatcher;

namespace vm {

class CaptureDeviceLists : public QObject {
  Q_OBJECT

 public:
  // `watchedFolders`: folders whose entries come and go with the devices ("/dev", "/dev/snd").
  CaptureDeviceLists(std::shared_ptr<CaptureDevices> devices, const std::vector<QString>& watchedFolders,
                     QObject* parent = nullptr);
  // Waits at most `kReadBound` for a read under way (a hung sound server is left behind).
  ~CaptureDeviceLists() override;

  static constexpr std::chrono::milliseconds kReadBound{1000};

  // As last read; empty until the first read has come back.
  const std::vector<CaptureDevice>& cameras() const { return cameras_; }
  const std::vector<CaptureDevice>& microphones() const { return microphones_; }

  // Reads the lists again on the "device-list" thread. Asked while a read runs, one more read
  // follows it (however often it was asked meanwhile).
  void refresh();

 signals:
  // On the main thread, when a read found lists other than those held.
  void changed();

 private:
  struct Reader;

  void take(std::vector<CaptureDevice> cameras, std::vector<CaptureDevice> microphones);

  std::vector<CaptureDevice> cameras_;
  std::vector<CaptureDevice> microphones_;
  std::shared_ptr<Reader> reader_;
  QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace vm
