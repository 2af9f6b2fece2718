/*
 * Builds the missing manifest of a recording folder from whatever the recording left behind.
 * `complete` takes the facts from the in-progress record, with the folder's name and file times as
 * fallbacks, and the timeline from the record or else from the change images. It then closes the
 * timeline with an end entry if needed, words the interruption, and writes the manifest through
 * RecordingManifest. `complete` does not repeat the test of `isInterrupted`; a caller has to make
 * it first.
 */
#include "recording/RecordingRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include "core/SessionFile.h"
#include "core/ThumbnailCache.h"
#include "recording/InProgressRecord.h"
#include "recording/RecordingManifest.h"
#include "recording/media/VideoLength.h"

namespace vm {
namespace {

// These names must stay equal to those the recorder writes, or interrupted folders are no longer
// recognised.
const QString kStartFrame = QStringLiteral("frame-000-start.png");
const QString kManifest = QStringLiteral("SESSION.md");
const QString kVideo = QStringLiteral("recording.mp4");

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified().toUTC(); }

// Only what the recorder itself writes into a timeline: a record from elsewhere cannot put other
// events or file names (or a line break) into the manifest's table.
bool isRecorderEntry(const TimelineEntry& entry) {
  static const QStringList events = {QStringLiteral("recording_start"), QStringLiteral("visual_change"),
                                     QStringLiteral("major_change"), QStringLiteral("minor_changes"),
                                     QStringLiteral("recording_end")};
  // Three digits are the least, not the limit: "change-007.png" matches and so does
  // "change-1000.png", as the recorder's numbers grow past 999.
  static const QRegularExpression frameName(QStringLiteral("^(frame-[0-9]{3,}-(start|end)|change-[0-9]{3,})\\.png$"));
  if (!events.contains(entry.event)) return false;
  // An entry without a keyframe passes on its event alone.
  return !entry.keyframe || frameName.match(*entry.keyframe).hasMatch();
}

// The timeline from the files alone, for a record that holds none (written by an older version):
// the start, then each keyframe at the time it was written.
std::vector<TimelineEntry> timelineFromFiles(const QString& dir, const InProgressRecord::Facts& facts,
                                             int64_t* lastFrame) {
  std::vector<TimelineEntry> timeline;
  // This entry is added whatever the folder holds, so the result is never empty and `complete` can
  // call back() on it.
  timeline.push_back({facts.startTime, QStringLiteral("recording_start"),
                      QStringLiteral("Started monitoring ") + (facts.label.isEmpty() ? facts.appName : facts.label),
                      kStartFrame, 0, 0});
  // `lastFrame` ends as the highest number among the names and its incoming value.
  // "change-012.png" has 14 characters, so mid(7, 3) takes "012", which gives 12; a part that is
  // no number counts as 0.
  for (const QString& name : QDir(dir).entryList({QStringLiteral("change-*.png")}, QDir::Files, QDir::Name)) {
    // A file time before the start, as after a clock change, is raised to the start so that no
    // entry gets a negative offset.
    const QDateTime at = std::max(modified(dir + QLatin1Char('/') + name), facts.startTime);
    timeline.push_back({at, QStringLiteral("visual_change"), QStringLiteral("Change saved before the interruption."),
                        name, 0, 0});
    *lastFrame = std::max<int64_t>(*lastFrame, name.mid(7, name.size() - 11).toLongLong());
  }
  return timeline;
}

}  // namespace

// A recording still running shows the same two signs, because its manifest is written at the stop;
// a caller must rule that case out itself.
bool RecordingRecovery::isInterrupted(const QString& dir) {
  return QFileInfo(dir + QLatin1Char('/') + kStartFrame).isFile() &&
         !QFileInfo::exists(dir + QLatin1Char('/') + kManifest);
}

std::optional<RecordingRecovery::Completed> RecordingRecovery::complete(const QString& dir) {
  const QString id = QFileInfo(dir).fileName();
  const std::optional<InProgressRecord::Contents> record = InProgressRecord::read(dir);
  InProgressRecord::Facts facts;
  if (record) facts = record->facts;
  if (facts.source.isEmpty()) facts.source = QStringLiteral("unknown");
  if (facts.appName.isEmpty()) facts.appName = QStringLiteral("Unknown");
  if (!facts.startTime.isValid()) {
    // Without the record the id tells the start (local time, to the millisecond).
    facts.startTime = QDateTime::fromString(id, QStringLiteral("yyyyMMdd-HHmmss.zzz"));
    // A folder name that is not in that form leaves the start frame's file time as the last
    // resort.
    if (!facts.startTime.isValid()) facts.startTime = modified(dir + QLatin1Char('/') + kStartFrame);
  }

  Completed completed;
  int64_t framesAnalysed = 0;
  std::vector<TimelineEntry> timeline;
  if (record) {
    for (const TimelineEntry& entry : record->timeline)
      if (isRecorderEntry(entry)) timeline.push_back(entry);
    framesAnalysed = record->framesAnalysed;
  }
  // A record whose entries were all filtered out counts as one without a timeline. Its frame count
  // still holds as a lower bound, because the files can only raise it.
  const bool fromRecord = !timeline.empty();
  if (!fromRecord) timeline = timelineFromFiles(dir, facts, &framesAnalysed);
  for (const TimelineEntry& entry : timeline)
    if (entry.keyframe && entry.keyframe->startsWith(QLatin1String("change-"))) ++completed.keyframes;

  completed.videoSeconds = VideoLength::seconds(dir, kVideo);
  // Asked apart from the length, so that the text can tell an unreadable video from none at all.
  const bool videoThere = QFileInfo::exists(dir + QLatin1Char('/') + kVideo);
  // The stop appends its end entry before it finishes the video and writes the manifest, so a
  // recording cut off in between already has one and must not get a second.
  const bool ended = timeline.back().event == QLatin1String("recording_end");
  QString what = QStringLiteral("the recording ended without being stopped; this manifest was written at the next "
                                "start from ") +
                 (fromRecord ? QStringLiteral("its timeline") : QStringLiteral("the files that were saved")) +
                 QStringLiteral(" (%1 keyframe(s)").arg(completed.keyframes);
  if (completed.videoSeconds)
    what += QStringLiteral(", video of %1s").arg(*completed.videoSeconds, 0, 'f', 1);
  else if (videoThere)
    what += QStringLiteral(", an unreadable video");
  what += QStringLiteral(")");
  if (!ended) {
    what += QStringLiteral("; there is no end frame");
    // The end is set to the latest moment there is evidence for. With the last entry 12 s after
    // the start and a video of 14.5 s, it falls at 14.5 s; without a readable video it stays at 12
    // s.
    QDateTime lastWrite = facts.startTime;
    for (const TimelineEntry& entry : timeline) lastWrite = std::max(lastWrite, entry.timestamp);
    if (completed.videoSeconds)
      lastWrite = std::max(lastWrite, facts.startTime.addMSecs(qint64(*completed.videoSeconds * 1000)));
    timeline.push_back({lastWrite, QStringLiteral("recording_end"),
                        QStringLiteral("Recording interrupted. Duration: at least ") +
                            TimelineEntry::secondsText(facts.startTime, lastWrite) + QStringLiteral("s."),
                        std::nullopt, 0, 0});
  }

  // As the stop does: the thumbnail before the manifest.
  ThumbnailCache::generate(dir + QLatin1Char('/') + kStartFrame, dir);
  RecordingManifest::Facts manifest;
  manifest.sessionId = id;
  manifest.startTime = facts.startTime;
  // The end entry's time, not the present one: recovery may run long after the recording, and the
  // duration is counted up to this value.
  manifest.writtenAt = timeline.back().timestamp;
  manifest.source = facts.source;
  manifest.appName = facts.appName;
  manifest.framesCaptured = framesAnalysed;
  manifest.interruption = what;
  // A failed write returns before the record is removed, so the timeline in it is kept for another
  // attempt.
  if (!SessionFile::write(dir, kManifest, RecordingManifest::build(manifest, timeline).toUtf8())) return std::nullopt;
  QFile::remove(dir + QLatin1Char('/') + QLatin1String(InProgressRecord::kFileName));
  return completed;
}

}  // namespace vm
