#include "agent/SessionRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "agent/AgentAnnotate.h"
#include "core/SessionFile.h"
#include "core/Log.h"
#include "core/StorageManager.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSnapshot.h"
#include "recording/RecordingRecovery.h"
#include "recording/ScreenRecorder.h"

namespace vm {
namespace {


const QString kInterruptedNote = QStringLiteral(
    "*Interrupted: the drawing ended before this manifest was written; it was written at the next start "
    "from session.json.*");

// The lock of a recording's in-progress file, taken for as long as this object lives; `busy` when
// a running process holds it.
class InProgressLock {
 public:
  explicit InProgressLock(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(ScreenRecorder::kInProgressFileName));
    fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) busy_ = true;
  }
  ~InProgressLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool exists() const { return fd_ >= 0; }
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

bool completeDrawing(const QString& dir) {
  // A regular file directly in the folder, never a link, of bounded size.
  const SessionFile::Read record = SessionFile::read(dir, QStringLiteral("session.json"), SessionFile::Kind::record);
  if (!record) return false;
  const std::optional<PresentSessionBundle> bundle = PresentSessionBundle::decode(*record);
  if (!bundle) return false;
  int64_t agentStrokes = 0;
  for (const StrokeRecord& stroke : bundle->strokes) agentStrokes += stroke.role == QLatin1String("agent") ? 1 : 0;
  QString manifest;
  if (agentStrokes > 0) {
    manifest = AgentAnnotate::manifest(AgentAnnotate::drawingName(bundle->meta.title), agentStrokes);
  } else {
    std::vector<QString> baked;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("baked*.png")}, QDir::Files, QDir::Name))
      baked.push_back(name);
    manifest = PresentSnapshot::snapshotManifest(bundle->window, int64_t(bundle->strokes.size()), baked);
  }
  manifest += QStringLiteral("\n\n") + kInterruptedNote;
  return SessionFile::write(dir, QStringLiteral("SESSION.md"), manifest.toUtf8());
}

}  // namespace

SessionRecovery::Outcome SessionRecovery::run(const StorageManager& storage, const QDateTime& now) {
  Outcome outcome;
  const QString sessions = storage.sessionsDir();
  const QStringList names = QDir(sessions).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    if (!StorageManager::isSessionFolderName(name)) continue;
    const QString dir = sessions + QLatin1Char('/') + name;
    const QFileInfo info(dir);
    if (info.isSymLink() || QFileInfo::exists(dir + QStringLiteral("/SESSION.md"))) continue;
    const InProgressLock lock(dir);
    if (lock.busy()) continue;  // a recording still running in another process
    // Without the recorder's lock, only what has been quiet for a while is surely finished. A
    // time in the future (the clock was set back since) is no sign of a write going on now: a
    // folder being written carries the present time.
    const qint64 age = info.lastModified().toUTC().secsTo(now);
    if (!lock.exists() && age >= 0 && age < kQuietSeconds) continue;
    if (RecordingRecovery::isInterrupted(dir)) {
      if (RecordingRecovery::complete(dir)) outcome.completed << name;
    } else if (completeDrawing(dir)) {
      outcome.completed << name;
    } else if (QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
               QDir(sessions).rmdir(name)) {
      ++outcome.removedEmpty;
    }
  }
  // `latest` names the newest complete session: a recovered one only when nothing newer is there.
  if (!outcome.completed.isEmpty()) {
    const std::optional<QString> latest = storage.latestSessionDir();
    const QString latestId = latest ? QFileInfo(*latest).fileName() : QString();
    const bool latestComplete = latest && QFileInfo::exists(*latest + QStringLiteral("/SESSION.md"));
    if (!latestComplete || outcome.completed.last() > latestId)
      storage.updateLatestLink(sessions + QLatin1Char('/') + outcome.completed.last());
  }
  if (!outcome.completed.isEmpty() || outcome.removedEmpty > 0) {
    Log::line(QStringLiteral("glimmerpad: completed %1 interrupted session(s)%2, removed %3 empty session folder(s)")
                  .arg(outcome.completed.size())
                  .arg(outcome.completed.isEmpty() ? QString()
                                                   : QStringLiteral(" (") + outcome.completed.join(QStringLiteral(", ")) +
                                                         QStringLiteral(")"))
                  .arg(outcome.removedEmpty));
  }
  return outcome;
}

}  // namespace vm
