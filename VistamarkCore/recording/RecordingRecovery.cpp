#include "recording/RecordingRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/StorageManager.h"
#include "recording/RecordingManifest.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/VideoLength.h"

namespace vm {
namespace {

const QString kStartFrame = QStringLiteral("frame-000-start.png");
const QString kManifest = QStringLiteral("SESSION.md");

struct InProgress {
  QString source = QStringLiteral("unknown");
  QString appName = QStringLiteral("Unknown");
  QString label;
  QDateTime startTime;
};

QString text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return QString::fromStdString(found->get<std::string>());
}

InProgress readInProgress(const QString& dir, const QDateTime& fallbackStart) {
  InProgress facts;
  facts.startTime = fallbackStart;
  const QFileInfo info(dir + QLatin1Char('/') + QLatin1String(ScreenRecorder::kInProgressFileName));
  if (!info.isFile() || info.isSymLink()) return facts;  // never followed elsewhere
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return facts;
  const nlohmann::json json = nlohmann::json::parse(file.read(64 * 1024).toStdString(), nullptr, false);
  if (!json.is_object()) return facts;
  if (QString source = text(json, "source"); !source.isEmpty()) facts.source = source;
  if (QString app = text(json, "appName"); !app.isEmpty()) facts.appName = app;
  facts.label = text(json, "label");
  const QDateTime start = QDateTime::fromString(text(json, "startTime"), Qt::ISODateWithMs);
  if (start.isValid()) facts.startTime = start;
  return facts;
}

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified().toUTC(); }

}  // namespace

bool RecordingRecovery::isInterrupted(const QString& dir) {
  return QFileInfo(dir + QLatin1Char('/') + kStartFrame).isFile() &&
         !QFileInfo::exists(dir + QLatin1Char('/') + kManifest);
}

std::optional<RecordingRecovery::Completed> RecordingRecovery::complete(const QString& dir) {
  const QString id = QFileInfo(dir).fileName();
  // Without the in-progress file the id tells the start (local time, to the millisecond).
  QDateTime start = QDateTime::fromString(id, QStringLiteral("yyyyMMdd-HHmmss.zzz"));
  if (!start.isValid()) start = modified(dir + QLatin1Char('/') + kStartFrame);
  const InProgress facts = readInProgress(dir, start);

  // The keyframes in the order they were taken; each stands at the time it was written.
  std::vector<TimelineEntry> timeline;
  timeline.push_back({facts.startTime, QStringLiteral("recording_start"),
                      QStringLiteral("Started monitoring ") + (facts.label.isEmpty() ? facts.appName : facts.label),
                      kStartFrame, 0, 0});
  Completed completed;
  int64_t lastFrame = 0;
  QDateTime lastWrite = facts.startTime;
  const QStringList keyframes =
      QDir(dir).entryList({QStringLiteral("change-*.png")}, QDir::Files, QDir::Name);
  for (const QString& name : keyframes) {
    const QDateTime at = std::max(modified(dir + QLatin1Char('/') + name), facts.startTime);
    timeline.push_back({at, QStringLiteral("visual_change"), QStringLiteral("Change saved before the interruption."),
                        name, 0, 0});
    lastFrame = std::max<int64_t>(lastFrame, name.mid(7, name.size() - 11).toLongLong());
    lastWrite = std::max(lastWrite, at);
    ++completed.keyframes;
  }
  const QString video = dir + QStringLiteral("/recording.mp4");
  if (QFileInfo(video).isFile()) {
    completed.videoSeconds = VideoLength::seconds(video);
    if (completed.videoSeconds)
      lastWrite = std::max(lastWrite, facts.startTime.addMSecs(qint64(*completed.videoSeconds * 1000)));
  }
  QString what = QStringLiteral("the recording ended without being stopped; this manifest was written at the "
                                "next start from the files that were saved (%1 keyframe(s)")
                     .arg(completed.keyframes);
  if (completed.videoSeconds)
    what += QStringLiteral(", video of %1s").arg(*completed.videoSeconds, 0, 'f', 1);
  else if (QFileInfo(video).isFile())
    what += QStringLiteral(", an unreadable video");
  what += QStringLiteral("); there is no end frame");
  timeline.push_back({lastWrite, QStringLiteral("recording_end"),
                      QStringLiteral("Recording interrupted. Duration: at least ") +
                          TimelineEntry::secondsText(facts.startTime, lastWrite) + QStringLiteral("s."),
                      std::nullopt, 0, 0});

  RecordingManifest::Facts manifest;
  manifest.sessionId = id;
  manifest.startTime = facts.startTime;
  manifest.writtenAt = lastWrite;
  manifest.source = facts.source;
  manifest.appName = facts.appName;
  manifest.framesCaptured = lastFrame;
  manifest.interruption = what;
  if (!writeFileAtomically(dir + QLatin1Char('/') + kManifest, RecordingManifest::build(manifest, timeline).toUtf8()))
    return std::nullopt;
  QFile::remove(dir + QLatin1Char('/') + QLatin1String(ScreenRecorder::kInProgressFileName));
  return completed;
}

}  // namespace vm
