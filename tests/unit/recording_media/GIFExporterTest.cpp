#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "recording/media/GIFExporter.h"
#include "recording/media/RecordingVideoWriter.h"

using namespace vm;

namespace {

const QColor secondColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white, Qt::magenta};

// A recording of `frames` frames `step` seconds apart, each second in its own colour; the last
// frame lasts one step too, so the video is frames × step long.
void writeRecording(const QString& dir, int width, int height, int frames, double step) {
  RecordingVideoWriter writer(nullptr, nullptr);
  writer.setVideoFps(int(std::lround(1 / step)));
  ASSERT_TRUE(writer.startVideoWriter(width, height, dir, false));
  QImage frame(width, height, QImage::Format_RGB32);
  for (int i = 0; i < frames; ++i) {
    const double t = i * step;
    frame.fill(secondColours[int(t + 1e-9) % 6]);
    writer.appendVideoFrame(frame, writer.writerStartHostTimeUs() + int64_t(std::llround(t * 1e6)));
  }
  ASSERT_TRUE(writer.stopVideoWriter().complete);
}

struct ReadGif {
  int width = 0, height = 0, frames = 0;
  std::vector<int> delays;
  int loopCount = -1;
  std::vector<QColor> centreColours;
};

ReadGif readGif(const QString& path) {
  ReadGif result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.toLocal8Bit().constData(), &error);
  if (!gif) return result;
  if (DGifSlurp(gif) == GIF_OK) {
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock control;
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) result.delays.push_back(control.DelayTime);
      for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
        const ExtensionBlock& block = image.ExtensionBlocks[e];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
          result.loopCount = image.ExtensionBlocks[e + 1].Bytes[1] | image.ExtensionBlocks[e + 1].Bytes[2] << 8;
      }
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      const int index = image.RasterBits[(image.ImageDesc.Height / 2) * image.ImageDesc.Width + image.ImageDesc.Width / 2];
      const GifColorType c = map->Colors[index];
      result.centreColours.push_back(QColor(c.Red, c.Green, c.Blue));
    }
  }
  DGifCloseFile(gif, &error);
  return result;
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
         std::abs(a.blue() - b.blue()) < 40;
}

QString failureOf(const QString& dir) {
  try {
    GIFExporter::exportGIF(dir, 640, 10);
  } catch (const GIFExporter::GIFError& error) {
    return error.errorDescription();
  } catch (const std::exception& error) {
    return "media: " + QString::fromUtf8(error.what());
  }
  return "no failure";
}

}  // namespace

// 10.45 s at 10 fps: 104 frames sampled at 0.0, 0.1, ..., 10.3 s, each shown 0.1 s, forever.
TEST(GIFExporter, SamplesTheVideoAtTheRateAndLoopsForever) {
  QTemporaryDir dir;
  writeRecording(dir.path(), 500, 300, 209, 0.05);
  glimmerpad_test::writeFile(QDir(dir.path()).filePath("recording.gif"), QByteArray(100000, 'x'));

  const GIFExporter::ExportResult result = GIFExporter::exportGIF(dir.path(), 640, 10);

  EXPECT_EQ(result.gifURL, QDir(dir.path()).filePath("recording.gif"));
  EXPECT_EQ(result.frameCount, 104);
  EXPECT_EQ(result.fileSizeBytes, QFileInfo(result.gifURL).size());  // the old file replaced
  const ReadGif gif = readGif(result.gifURL);
  EXPECT_EQ(gif.width, 500);  // never enlarged
  EXPECT_EQ(gif.height, 300);
  ASSERT_EQ(gif.frames, 104);
  EXPECT_EQ(gif.loopCount, 0);
  for (int i = 0; i < gif.frames; ++i) {
    EXPECT_EQ(gif.delays[i], 10) << "frame " << i;
    EXPECT_TRUE(near(gif.centreColours[i], secondColours[(i / 10) % 6]))
        << "frame " << i << " is " << gif.centreColours[i].name().toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left
}

// A link at "recording.gif" is replaced by the GIF; the file it pointed to is never written.
TEST(GIFExporter, WritesNeverThroughALinkAtTheGifName) {
  QTemporaryDir dir, elsewhere;
  writeRecording(dir.path(), 64, 48, 3, 0.1);
  const QString target = QDir(elsewhere.path()).filePath("bashrc");
  ASSERT_TRUE(glimmerpad_test::writeFile(target, "export PATH=$PATH\n"));
  const QString gif = QDir(dir.path()).filePath("recording.gif");
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(gif).constData()), 0);

  const GIFExporter::ExportResult result = GIFExporter::exportGIF(dir.path(), 640, 10);

  EXPECT_EQ(glimmerpad_test::readFile(target), "export PATH=$PATH\n");
  EXPECT_FALSE(QFileInfo(gif).isSymLink());
  EXPECT_EQ(readGif(gif).frames, result.frameCount);
}

TEST(GIFExporter, ScalesDownToTheMaximumWidth) {
  QTemporaryDir dir;
  writeRecording(dir.path(), 1920, 1080, 5, 0.1);
  const GIFExporter::ExportResult result = GIFExporter::exportGIF(dir.path(), 640, 10);
  const ReadGif gif = readGif(result.gifURL);
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 360);
  EXPECT_EQ(gif.frames, 5);
}

TEST(GIFExporter, FailuresLeaveNoGif) {
  struct Case {
    const char* name;
    std::function<void(const QString& dir)> prepare;
    QString failure;
  };
  const Case cases[] = {
      {"no recording", [](const QString&) {}, "No recording.mp4 found in session"},
      {"shorter than one sampling interval",
       [](const QString& dir) { writeRecording(dir, 64, 64, 1, 0.05); },
       "Could not extract frames from video"},
      {"not a video", [](const QString& dir) {
         glimmerpad_test::writeFile(dir + "/recording.mp4", "hello");
       }, "media: Invalid data found when processing input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    c.prepare(dir.path());
    EXPECT_EQ(failureOf(dir.path()), c.failure);
    EXPECT_FALSE(QFile::exists(dir.filePath("recording.gif")));
  }
}

// A playlist named recording.mp4 must not make the exporter open the files it lists.
TEST(GIFExporter, APlaylistInDisguiseReadsNothingElse) {
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  writeRecording(elsewhere.path(), 64, 64, 20, 0.1);
  const QString other = QDir(elsewhere.path()).filePath("recording.mp4");
  glimmerpad_test::writeFile(dir.filePath("recording.mp4"),
                             ("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + other +
                              "\n#EXT-X-ENDLIST\n").toUtf8());
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, other.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);

  EXPECT_TRUE(failureOf(dir.path()).startsWith("media: "));

  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the listed file was opened";
  close(watch);
  EXPECT_FALSE(QFile::exists(dir.filePath("recording.gif")));
}
