#pragma once
// At the application's start-up, completes the sessions a killed or crashed process left without
// their SESSION.md, so that History lists them and `latest` can name them: an interrupted
// recording gets its manifest from the files on disk, an interrupted present or agent drawing one
// from its "session.json"; a session folder that holds nothing is removed. A folder that a
// running process is still writing is left alone: a recording holds a lock on its in-progress
// file, and anything changed in the last minute may still be in the middle of being written.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vm {

class StorageManager;

class SessionRecovery {
 public:
  SessionRecovery() = delete;

  struct Outcome {
    QStringList completed;  // session ids, oldest first
    int removedEmpty = 0;
  };

  static constexpr int kQuietSeconds = 60;

  // Runs over the sessions folder and logs one line when it did anything.
  static Outcome run(const StorageManager& storage, const QDateTime& now = QDateTime::currentDateTimeUtc());
};

}  // namespace vm
