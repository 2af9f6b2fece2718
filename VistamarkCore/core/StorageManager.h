#pragma once
// Where the system keeps its data: the data root and its layout, session folders, the `latest`
// link, the display form of paths, the storage/recording/camera/microphone/onboarding
// preferences, usage statistics, expiry and emptying, and moving a session to the Trash.
// Keeps no state: every call reads the preferences and the file system afresh.
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

class StorageManager {
 public:
  struct SessionDirectory {
    QString dir;  // absolute folder path
    QString id;   // "yyyyMMdd-HHmmss.SSS"
  };

  struct UsageStats {
    int64_t captureCount = 0;
    uint64_t captureBytes = 0;
    int64_t sessionCount = 0;
    uint64_t sessionBytes = 0;
    uint64_t totalBytes() const { return captureBytes + sessionBytes; }
    QString capturesFormatted() const;
    QString sessionsFormatted() const;
    QString totalFormatted() const;
  };

  static StorageManager& shared();
  virtual ~StorageManager() = default;

  // A valid session id is one path component: not empty, not "." or "..", no "/" or NUL.
  // Every place that turns an id from outside into a path checks it here first.
  static bool isValidSessionId(const QString& id);
  // Names of what this program makes, the only entries the clean-ups delete: a session folder
  // is named by its id ("yyyyMMdd-HHmmss.SSS"); a capture file "yyyyMMdd-HHmmss[-<more>].png".
  static bool isSessionFolderName(const QString& name);
  static bool isCaptureFileName(const QString& name);
  // The default data root, ".glimmerpad" in the home folder (lock and endpoint files live here).
  static QString defaultBaseDir();

  virtual QString baseDir() const;
  virtual QString capturesDir() const;
  virtual QString sessionsDir() const;
  virtual QString latestSessionLink() const;
  virtual QString vlmDaemonInfo() const;

  virtual int64_t retentionDays() const;
  virtual void setRetentionDays(int64_t days);

  virtual QString displayPath(const QString& path) const;
  virtual void ensureDirectories() const;
  virtual SessionDirectory createSessionDir() const;
  virtual void updateLatestLink(const QString& sessionDir) const;
  // `sessionsDir` + id, nothing tested or created. An invalid id gives
  // `sessionsDir` + ".invalid-session-id": a hidden name nothing creates, so readers find nothing
  // there and the path cannot lead outside the sessions folder.
  virtual QString sessionDir(const QString& id) const;
  virtual std::optional<QString> latestSessionDir() const;

  virtual bool saveRawVideo() const;
  virtual void setSaveRawVideo(bool value);
  virtual int64_t videoFps() const;
  virtual void setVideoFps(int64_t value);
  virtual bool showCursorInRecording() const;
  virtual void setShowCursorInRecording(bool value);
  virtual bool enableCamera() const;
  virtual void setEnableCamera(bool value);
  virtual int64_t cameraSize() const;
  virtual void setCameraSize(int64_t value);
  virtual int64_t cameraDiameter() const;
  virtual void setCameraDiameter(int64_t value);
  virtual QString cameraBorderColor() const;
  virtual void setCameraBorderColor(const QString& value);
  virtual QString cameraPosition() const;
  virtual void setCameraPosition(const QString& value);
  virtual std::optional<QString> cameraDeviceId() const;
  virtual void setCameraDeviceId(const std::optional<QString>& value);
  virtual bool enableMic() const;
  virtual void setEnableMic(bool value);
  virtual std::optional<QString> micDeviceId() const;
  virtual void setMicDeviceId(const std::optional<QString>& value);
  virtual bool hasOnboarded() const;
  virtual void setHasOnboarded(bool value);

  virtual void resetOnboarding();
  virtual void setBaseDirectory(const std::optional<QString>& path);
  virtual UsageStats usageStats() const;
  virtual int64_t cleanupExpired() const;
  virtual int64_t cleanupAll() const;
  virtual bool trashSession(const QString& sessionDir) const;

 protected:
  StorageManager() = default;
};

}  // namespace vm
