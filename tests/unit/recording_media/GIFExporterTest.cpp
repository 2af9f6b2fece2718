#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "FifoGuard.h"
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
  std::vector<QColor> centreColours;  // of the picture shown, every frame drawn over the last
  std::vector<QImage> shown;          // the pictures shown, frame by frame
  std::vector<QRect> rects;           // what each frame writes
};

// Decodes the GIF the way a viewer shows it: each frame's rectangle drawn over what is shown,
// its transparent pixels keeping the earlier ones.
ReadGif readGif(const QString& path) {
  ReadGif result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.toLocal8Bit().constData(), &error);
  if (!gif) return result;
  if (DGifSlurp(gif) == GIF_OK) {
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.frames = gif->ImageCount;
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock control{};
      control.TransparentColor = NO_TRANSPARENT_COLOR;
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) result.delays.push_back(control.DelayTime);
      for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
        const ExtensionBlock& block = image.ExtensionBlocks[e];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
          result.loopCount = image.ExtensionBlocks[e + 1].Bytes[1] | image.ExtensionBlocks[e + 1].Bytes[2] << 8;
      }
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      const GifImageDesc& d = image.ImageDesc;
      result.rects.push_back(QRect(d.Left, d.Top, d.Width, d.Height));
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const int index = image.RasterBits[y * d.Width + x];
          if (index == control.TransparentColor) continue;
          const GifColorType c = map->Colors[index];
          canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
        }
      }
      result.shown.push_back(canvas.copy());
      result.centreColours.push_back(canvas.pixelColor(canvas.width() / 2, canvas.height() / 2));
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
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary file left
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
      // A video elsewhere is never read through a link at the name.
      {"a link to a video elsewhere", [](const QString& dir) {
         QDir().mkpath(dir + "/elsewhere");
         writeRecording(dir + "/elsewhere", 64, 48, 3, 0.1);
         ASSERT_EQ(::symlink(QFile::encodeName(dir + "/elsewhere/recording.mp4").constData(),
                             QFile::encodeName(dir + "/recording.mp4").constData()), 0);
       }, "No recording.mp4 found in session"},
      {"a FIFO at the name is never waited on", [](const QString& dir) {
         ASSERT_TRUE(glimmerpad_test::makeFifo(dir + "/recording.mp4"));
       }, "No recording.mp4 found in session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    c.prepare(dir.path());
    QString failure;
    EXPECT_TRUE(glimmerpad_test::endsWithoutWaitingOn({dir.filePath("recording.mp4")},
                                                      [&] { failure = failureOf(dir.path()); }));
    EXPECT_EQ(failure, c.failure);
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

namespace {

// Rewrites the lengths an MP4's headers claim (movie, track and media) to `seconds`, leaving
// its frames as they are.
void claimLength(const QString& path, uint32_t seconds) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  auto be32 = [&](qsizetype at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  auto put32 = [&](qsizetype at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
  };
  uint32_t movieScale = 0;
  for (const char* box : {"mvhd", "tkhd", "mdhd"}) {
    for (qsizetype at = bytes.indexOf(box); at >= 0; at = bytes.indexOf(box, at + 4)) {
      ASSERT_EQ(bytes[at + 4], 0) << box << ": only version 0 headers";
      const qsizetype fields = at + 8;  // after the version and flags
      if (QByteArray(box) == "mvhd") {
        movieScale = be32(fields + 8);
        put32(fields + 12, seconds * movieScale);
      } else if (QByteArray(box) == "tkhd") {
        put32(fields + 16, seconds * movieScale);
      } else {
        put32(fields + 12, seconds * be32(fields + 8));
      }
    }
  }
  ASSERT_TRUE(file.seek(0));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace

// A file whose headers claim 20,001 s around one second of frames gives one second of GIF, not
// 200,010 frames of the last picture.
TEST(GIFExporter, TheFramesBoundTheGifNotTheClaimedLength) {
  QTemporaryDir dir;
  writeRecording(dir.path(), 64, 48, 20, 0.05);
  claimLength(QDir(dir.path()).filePath("recording.mp4"), 20001);
  const GIFExporter::ExportResult result = GIFExporter::exportGIF(dir.path(), 640, 10);
  EXPECT_GE(result.frameCount, 10);  // up to 1.0 s: the last frame, at 0.95 s, covers it
  EXPECT_LE(result.frameCount, 11);
  EXPECT_LT(result.fileSizeBytes, 20000);
}

// Each frame writes only the rectangle where the picture changed; the rest of it shows through
// unchanged, and what a viewer shows is the video's picture.
TEST(GIFExporter, FramesWriteOnlyWhatChanged) {
  QTemporaryDir dir;
  RecordingVideoWriter writer(nullptr, nullptr);
  writer.setVideoFps(10);
  ASSERT_TRUE(writer.startVideoWriter(320, 240, dir.path(), false));
  std::vector<QImage> pictures;
  for (int i = 0; i < 10; ++i) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(QColor(240, 240, 240));
    QPainter painter(&frame);
    painter.fillRect(0, 0, 320, 40, QColor(40, 90, 160));  // a title bar that never changes
    painter.fillRect(40 + i * 20, 120, 40, 40, QColor(200, 40, 40));  // a box moving right
    painter.end();
    pictures.push_back(frame);
    writer.appendVideoFrame(frame, writer.writerStartHostTimeUs() + int64_t(i) * 100000);
  }
  ASSERT_TRUE(writer.stopVideoWriter().complete);

  const GIFExporter::ExportResult result = GIFExporter::exportGIF(dir.path(), 640, 10);
  const ReadGif gif = readGif(result.gifURL);
  ASSERT_EQ(gif.frames, 10);
  EXPECT_EQ(gif.rects[0], QRect(0, 0, 320, 240));
  for (int i = 1; i < gif.frames; ++i) {
    SCOPED_TRACE(i);
    // The box's old and new place, and at most the video's noise around the title bar's edge:
    // the lower part of the picture is never written again.
    EXPECT_LT(gif.rects[i].bottom(), 200);
    EXPECT_LE(gif.rects[i].height(), 160);
  }
  for (int i = 0; i < gif.frames; ++i) {
    SCOPED_TRACE(i);
    for (QPoint p : {QPoint(5, 5), QPoint(60 + i * 20, 140), QPoint(300, 220), QPoint(20, 140)})
      EXPECT_TRUE(near(gif.shown[size_t(i)].pixelColor(p), pictures[size_t(i)].pixelColor(p)))
          << p.x() << "," << p.y() << " " << gif.shown[size_t(i)].pixelColor(p).name().toStdString();
  }
}

TEST(GIFExporter, ACancelledExportLeavesNoFile) {
  QTemporaryDir dir;
  writeRecording(dir.path(), 64, 48, 20, 0.1);
  std::atomic<bool> cancelled{true};
  GIFExporter::Options options;
  options.cancelled = &cancelled;
  EXPECT_THROW(GIFExporter::exportGIF(dir.path(), 640, 10, options), GIFExporter::Cancelled);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"recording.mp4"});
}
