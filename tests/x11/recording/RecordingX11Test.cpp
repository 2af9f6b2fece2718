// A real recording of a real window: a test window moves a black block from grid cell to grid
// cell while the recorder samples it from the X server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <chrono>

#include "Mp4Probe.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/Mp4VideoOutput.h"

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

  vm::ScreenRecorder recorder(vm::StorageManager::shared());  // the screen as frame source, ticking by itself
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

// The video of a region at 30 frames a second starts smoothly: the encoder is open and the start
// frame saved before the first tick is due, and every frame carries the time it was taken.
TEST(RecordingX11, TheFirstSecondsOfAVideoHaveNoGapOverATenthOfASecond) {
  TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "MoverApp", "--title", "Mover", "--geometry", "400x300+120+140",
                            "--color", "#ffffff", "--moving-block", "100"}));
  ASSERT_TRUE(waitUntil([] { return !vm::WindowDiscovery::findWindows("moverapp").empty(); }));
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(30);
  const std::vector<vm::PlatformDisplay> displays = vm::DisplayProvider::shared()->displays();
  ASSERT_FALSE(displays.empty());

  auto video = std::make_shared<vm::Mp4VideoOutput>(nullptr, nullptr);
  vm::ScreenRecorder recorder(vm::StorageManager::shared(), nullptr, video);
  // 640 x 480 around the moving block: small enough for a loaded machine running a sanitizer build.
  const QString id = recorder.startRecording(
      vm::RecordingTarget::region(QRectF(40, 60, 640, 480), displays.front().id), 1000, "mcp");
  ASSERT_TRUE(waitUntil([&] { return recorder.activeElapsed() >= 3.5; }, 10s));
  recorder.stopRecording();
  vm::StorageManager::shared().setSaveRawVideo(false);

  const ProbedFile file = probeMp4(vm::StorageManager::shared().sessionsDir() + "/" + id + "/recording.mp4");
  ASSERT_TRUE(file.opened);
  const std::vector<ProbedPacket>& packets = file.video.packets;
  ASSERT_GT(packets.size(), 30u);
  const double first = packets.front().seconds;
  double widest = 0;
  int inFirstThree = 0;
  for (size_t i = 1; i < packets.size() && packets[i].seconds < first + 3.0; ++i) {
    widest = std::max(widest, packets[i].seconds - packets[i - 1].seconds);
    ++inFirstThree;
  }
  EXPECT_LE(widest, 0.1) << inFirstThree << " frames in the first 3 s";
  EXPECT_GE(inFirstThree, 75);
}

}  // namespace
}  // namespace glimmerpad_test
