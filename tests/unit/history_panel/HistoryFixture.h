/*
 * Builds session folders on disk under the shared storage's sessions directory, so that code which
 * reads that directory has real files to find. The three folder writers work alike: they write the
 * manifest and pictures first and set the folder's time last, because creating a file in a folder
 * renews its modification time and would undo an earlier setting. Each returns the folder's path,
 * so that a test can add files to it or remove it.
 */
#pragma once
// Session folders of the three kinds, written the way annotate mode, recording and present-and-
// draw leave them, for the History panel's tests.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "present/PresentSessionBundle.h"
#include "recording/media/RecordingVideoWriter.h"

namespace history_test {

inline QString sessionsDir() { return vm::StorageManager::shared().sessionsDir(); }

// Missing parent folders are created first, so the first picture written can also be what brings
// the session folder into being.
inline void writePng(const QString& path, QColor color, QSize size = {64, 48}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QDir().mkpath(QFileInfo(path).absolutePath());
  image.save(path, "PNG");
}

// Sets the folder's modification time `age` seconds into the past (newer sessions: smaller age).
inline void setAge(const QString& path, qint64 ageSeconds) {
  const struct timespec now = {::time(nullptr), 0};
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time. With an age of 300 the folder appears to have last changed five minutes
  // ago, in whole seconds.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - ageSeconds, 0}};
  ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// A snapshot with region images `regions` ("### [n] <app>" headings with descriptions).
inline QString snapshot(const QString& id, const QString& app, const QList<int>& regions, qint64 age = 0) {
  const QString dir = sessionsDir() + "/" + id;
  QString manifest = "# Glimmerpad Session\n\n- **Type:** snapshot\n\n## Annotations\n\n";
  for (int index : regions) {
    manifest += QString("### [%1] %2\n\n**Description:** label %1\n\n").arg(index).arg(app);
    // Width and shade follow the index, so the pictures can be told apart: region 3 is 13 x 10
    // with a red value of 60.
    writePng(QString("%1/region-%2.png").arg(dir).arg(index), QColor(index * 20 % 255, 0, 0), {10 + index, 10});
  }
  glimmerpad_test::writeFile(dir + "/SESSION.md", manifest.toUtf8());
  writePng(dir + "/display-annotated.png", Qt::blue, {200, 120});
  setAge(dir, age);
  return dir;
}

inline QString recording(const QString& id, const QString& app, bool withVideo, qint64 age = 0) {
  const QString dir = sessionsDir() + "/" + id;
  glimmerpad_test::writeFile(dir + "/SESSION.md",
                             ("# Glimmerpad Session\n\n- **Type:** recording\n- **App:** " + app + "\n").toUtf8());
  writePng(dir + "/frame-000-start.png", Qt::darkGreen, {160, 90});
  // Plain text under the video's name serves tests that need the file to exist; a test that needs
  // real frames calls writeVideo instead.
  if (withVideo) glimmerpad_test::writeFile(dir + "/recording.mp4", "not a video");
  setAge(dir, age);
  return dir;
}

// A real half-second "recording.mp4" of five 64 x 48 frames.
inline bool writeVideo(const QString& dir) {
  vm::RecordingVideoWriter writer(nullptr, nullptr);
  writer.setVideoFps(10);
  if (!writer.startVideoWriter(64, 48, dir, false)) return false;
  QImage frame(64, 48, QImage::Format_RGB32);
  for (int i = 0; i < 5; ++i) {
    frame.fill(i % 2 ? Qt::red : Qt::blue);
    // At 10 frames a second each frame lasts 100000 microseconds, so the five stamps run from 0 to
    // 400 ms after the writer's own start time. That start is read from the writer once it has
    // been started.
    writer.appendVideoFrame(frame, writer.writerStartHostTimeUs() + i * 100000);
  }
  return writer.stopVideoWriter().complete;
}

// The record holds one stroke more than `reviewMarks`: S0 is the human's, the rest have the review
// role. With 2 review marks it holds S0, S1 and S2. An image file, if given, turns S0 into an
// image stroke and leaves the others as boxes.
inline QByteArray presentRecord(int reviewMarks, const std::optional<QString>& imageFile = std::nullopt) {
  vm::PresentSessionBundle bundle;
  bundle.meta = {1, "x", 1, std::nullopt, vm::SessionMeta::provenanceSentence(), std::nullopt};
  for (int i = 0; i < reviewMarks + 1; ++i) {
    vm::StrokeRecord s;
    s.id = QString("S%1").arg(i);
    s.kind = i == 0 && imageFile ? "image" : "box";
    s.imageFile = i == 0 ? imageFile : std::nullopt;
    s.colorHex = "#EF4444";
    s.strokeWidth = 3;
    s.role = i == 0 ? "human" : "review";
    s.zOrder = i;
    bundle.strokes.push_back(s);
  }
  return bundle.encode();
}

// `strokes` goes into the manifest text alone, while session.json gets its strokes from
// `reviewMarks`. Calling it with 4 and 1 writes "Strokes: 4" beside a record of two strokes, so
// the two numbers need not agree.
inline QString present(const QString& id, const QString& app, int strokes, int reviewMarks, qint64 age = 0) {
  const QString dir = sessionsDir() + "/" + id;
  glimmerpad_test::writeFile(
      dir + "/SESSION.md",
      QString("# Drawing\n\n**Type:** present\n**App:** %1\n**Strokes:** %2\n").arg(app).arg(strokes).toUtf8());
  glimmerpad_test::writeFile(dir + "/session.json", presentRecord(reviewMarks));
  writePng(dir + "/baked.png", Qt::magenta, {120, 80});
  setAge(dir, age);
  return dir;
}

}  // namespace history_test
