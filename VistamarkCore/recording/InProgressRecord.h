#pragma once
// ".recording.json", the hidden file that marks a recording folder as being written. Its first
// line holds what a manifest needs besides the timeline (session, source, application, label,
// start); every timeline entry is appended as one more line as it happens, with the number of
// frames analysed by then. The recording process holds a lock on it while it runs. A recording
// that ends without its stop can so be given the manifest its stop would have written.
//
// The file grows by appends only and never past kMaxBytes (a day of entries fits many times);
// a line cut off by a crash is ignored when read.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "recording/TimelineEntry.h"

namespace vm {

class InProgressRecord {
 public:
  static constexpr const char* kFileName = ".recording.json";
  static constexpr int64_t kMaxBytes = 16ll * 1024 * 1024;

  struct Facts {
    QString sessionId;
    QString source;
    QString appName;
    QString label;
    QDateTime startTime;
  };

  InProgressRecord() = default;
  ~InProgressRecord();
  InProgressRecord(const InProgressRecord&) = delete;
  InProgressRecord& operator=(const InProgressRecord&) = delete;

  // Writes the file with its first line into `dir`, then opens it for appending and locks it.
  // False with `error` set when it cannot be written.
  bool create(const QString& dir, const Facts& facts, QString* error);
  // Adds one entry; false when the line could not be written whole (a full disk) or the file is
  // at its bound. Later appends go on trying.
  bool append(const TimelineEntry& entry, int64_t framesAnalysed);
  // Unlocks and closes the file; with `remove` it is deleted too.
  void close(bool remove);

  // What a record holds, read through the session-file reader (a regular file directly in the
  // folder, never a link, bounded in size).
  struct Contents {
    Facts facts;
    std::vector<TimelineEntry> timeline;
    int64_t framesAnalysed = 0;
  };
  // None when the file is missing, not a regular file, too large or its first line is no record.
  static std::optional<Contents> read(const QString& dir);

 private:
  QString dir_;
  int fd_ = -1;
  int64_t size_ = 0;
};

}  // namespace vm
