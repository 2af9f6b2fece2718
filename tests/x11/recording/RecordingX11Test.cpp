// A real recording of a real window: a test window moves a black block from grid cell to grid
// cell while the recorder samples it from the X server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <chrono>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"
#include "recording/ScreenRecorder.h"

namespace glimmerpad_test {
namespace {

using namespace std::chrono_literals;

// Cells whose left outline is drawn in red in a 400 × 300 keyframe (cells of 50 × 50).
QSet<QString> outlinedCells(const QImage& keyframe) {
  QSet<QString> cells;
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 8; ++col) {
      const QColor c = keyframe.pixelColor(col * 50 + 1, row * 50 + 25);
      if (c.red() > 150 && c.red() - c.green() > 100 && c.red() - c.blue() > 100) {
        cells << QStringLiteral("%1,%2").arg(col).arg(row);
      }
    }
  }
  return cells;
}

TEST(RecordingX11, ThreeSecondsOfAChangingWindowLeaveFramesKeyframesAndManifest) {
  TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "MoverApp", "--title", "Mover", "--geometry", "400x300+120+140",
                            "--color", "#ffffff", "--moving-block", "400"}));
  ASSERT_TRUE(waitUntil([] { return !vm::WindowDiscovery::findWindows("moverapp").empty(); }));
  vm::StorageManager::shared().setSaveRawVideo(false);

  vm::ScreenRecorder recorder;  // the screen as frame source, ticking by itself
  const QString id = recorder.startRecording("moverapp", 250, "mcp");
  // Twelve analysed frames at 250 ms: three seconds.
  ASSERT_TRUE(waitUntil([&] { return recorder.frameIndex() >= 12; }, 10s));
  EXPECT_EQ(recorder.stopRecording(), id);

  QSet<QString> visited;
  for (const QString& line : window.outputLines()) {
    if (line.startsWith("block ")) visited << line.mid(6);
  }
  ASSERT_GE(visited.size(), 3);

  const QString dir = vm::StorageManager::shared().sessionsDir() + "/" + id;
  const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
  EXPECT_TRUE(files.contains("frame-000-start.png"));
  EXPECT_TRUE(files.contains("SESSION.md"));
  EXPECT_TRUE(files.contains("thumbnail.png"));
  const QStringList ends = files.filter(QRegularExpression(R"(^frame-\d{3}-end\.png$)"));
  ASSERT_EQ(ends.size(), 1);
  EXPECT_EQ(QImage(dir + "/" + ends[0]).size(), QSize(400, 300));

  const QStringList keyframes = files.filter(QRegularExpression(R"(^change-\d{3}\.png$)"));
  ASSERT_GE(keyframes.size(), 2) << files.join(", ").toStdString();
  // For a person reviewing the run.
  QFile::copy(dir + "/" + keyframes.first(), artifactsDir() + "/recording-keyframe.png");
  for (const QString& name : keyframes) {
    SCOPED_TRACE(name.toStdString());
    const QImage keyframe(dir + "/" + name);
    ASSERT_EQ(keyframe.size(), QSize(400, 300));
    const QSet<QString> outlined = outlinedCells(keyframe);
    EXPECT_FALSE(outlined.isEmpty());
    // Only cells the block entered or left are marked.
    EXPECT_TRUE(visited.contains(outlined)) << QStringList(outlined.values()).join(" ").toStdString();
  }

  const QString manifest = QString::fromUtf8(readFile(dir + "/SESSION.md"));
  EXPECT_TRUE(manifest.contains("- **App:** MoverApp\n"));
  EXPECT_TRUE(manifest.contains("| recording_start | Started monitoring MoverApp — Mover (400x300) | frame-000-start.png |"));
  EXPECT_TRUE(manifest.contains("| " + keyframes.first() + " |"));
  EXPECT_TRUE(manifest.contains("- **End frame:** " + ends[0] + "\n"));
}

}  // namespace
}  // namespace glimmerpad_test
