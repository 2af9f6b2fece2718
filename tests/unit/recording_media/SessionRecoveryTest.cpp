// Start-up recovery of sessions a killed process left without their SESSION.md: an interrupted
// recording (with its fragmented video) and an agent drawing are completed from what the disk
// holds, empty folders go, a recording still running is left alone, and `latest` moves only to
// a completed session newer than the one it names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>

#include "../recording/RecordingFixture.h"
#include "Mp4Probe.h"
#include "agent/SessionRecovery.h"
#include "core/SessionFile.h"
#include "recording/InProgressRecord.h"
#include "core/Log.h"
#include "present/PresentSessionBundle.h"
#include "recording/media/Mp4VideoOutput.h"
#include "recording/media/VideoLength.h"

using namespace recording_test;

namespace {

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
    ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name.toStdString();
}

QByteArray agentDrawing(const QString& id) {
  vm::PresentSessionBundle bundle;
  bundle.meta.id = id;
  bundle.meta.createdAtMs = 946684800000;
  bundle.meta.title = QString("Login flow");
  bundle.meta.provenance = vm::SessionMeta::provenanceSentence();
  for (int i = 0; i < 2; ++i) {
    vm::StrokeRecord stroke;
    stroke.id = QString("00000000-0000-0000-0000-00000000000%1").arg(i);
    stroke.kind = "box";
    stroke.colorHex = "#EF4444";
    stroke.strokeWidth = 6;
    stroke.role = "agent";
    stroke.endAbs = QPointF(100, 100);
    stroke.zOrder = i;
    bundle.strokes.push_back(stroke);
  }
  return bundle.encode();
}

class SessionRecoveryTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    output_ = std::make_shared<vm::Mp4VideoOutput>(nullptr, nullptr);
    recorder_ = std::make_unique<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, output_,
                                                     vm::ScreenRecorder::Ticks::manual);
  }
  // Past the quiet minute of every folder written by the test.
  static QDateTime later() { return QDateTime::currentDateTimeUtc().addSecs(3600); }
  static QString latest() { return QFileInfo(*vm::StorageManager::shared().latestSessionDir()).fileName(); }
  std::shared_ptr<vm::Mp4VideoOutput> output_;
};

TEST_F(SessionRecoveryTest, InterruptedSessionsAreCompletedFromWhatTheDiskHolds) {
  const QString sessions = sessionsDir();
  const QString complete = recorder_->startRecording("fire", 1000, "mcp");
  recorder_->stopRecording();

  // A recording with video runs on while its folder is copied: the copy is what a kill -9 leaves.
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(10);
  const QString running = recorder_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "human");
  // The screen changes at a time, whatever the ticks the encoder had no room for captured.
  const auto tickShowing = [&](const QImage& image) {
    clock_->advanceMs(100);
    frames_->show(image);
    recorder_->tickNow();
  };
  for (int i = 0; i < 45; ++i) tickShowing(frame(i < 12 ? kGray : Qt::black));
  // The encoder works on its own thread and holds some frames back before its first packet; on a
  // slow machine it is behind the ticks, and the frames it has no room for are dropped. The
  // recording goes on until a fragment has reached the disk, as it has a second or two into a
  // real recording, and the copy is taken then.
  ASSERT_TRUE(glimmerpad_test::waitUntil(
      [&] {
        tickShowing(frame(Qt::black));
        return vm::VideoLength::seconds(sessions + "/" + running, "recording.mp4").has_value();
      },
      std::chrono::seconds(120)));
  const QString interrupted = "29991231-235959.999";  // newer than every other session
  copyFolder(sessions + "/" + running, sessions + "/" + interrupted);
  ASSERT_TRUE(QFileInfo::exists(sessions + "/" + interrupted + "/change-002.png"));

  // An agent drawing cut off after its record, an empty folder, an older interrupted recording
  // and a folder of something else.
  const QString drawing = "20000101-000000.000";
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/" + drawing + "/session.json", agentDrawing(drawing)));
  ASSERT_TRUE(QDir().mkpath(sessions + "/20000101-000000.001"));
  const QString older = "20000102-000000.000";
  copyFolder(sessions + "/" + interrupted, sessions + "/" + older);
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/20000103-000000.000/notes.txt", "mine"));

  vm::LogCapture log;
  const vm::SessionRecovery::Outcome outcome = vm::SessionRecovery::run(vm::StorageManager::shared(), later());
  EXPECT_EQ(outcome.completed, QStringList({drawing, older, interrupted}));
  EXPECT_EQ(outcome.removedEmpty, 1);
  EXPECT_EQ(log.lines().filter("interrupted session").size(), 1);
  EXPECT_FALSE(QFileInfo::exists(sessions + "/20000101-000000.001"));
  EXPECT_FALSE(QFileInfo::exists(sessions + "/20000103-000000.000/SESSION.md"));

  // The running recording is untouched: still locked, still without its manifest.
  EXPECT_FALSE(QFileInfo::exists(sessions + "/" + running + "/SESSION.md"));
  EXPECT_TRUE(QFileInfo::exists(sessions + "/" + running + "/" + vm::ScreenRecorder::kInProgressFileName));

  const QString manifest = read(sessions + "/" + interrupted + "/SESSION.md");
  EXPECT_TRUE(manifest.contains("- **Type:** recording\n- **Source:** human\n- **App:** Firefox\n"));
  EXPECT_TRUE(manifest.contains("- **Interrupted:** the recording ended without being stopped")) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("| change-002.png |"));
  EXPECT_TRUE(manifest.contains("| recording_end | Recording interrupted."));
  // The timeline is the recorder's own: the change to black is a major one, and the frames
  // analysed are counted, not guessed from a file name; the folder gets its thumbnail.
  EXPECT_TRUE(manifest.contains("| major_change |")) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("- **Major changes:** 1 ")) << manifest.toStdString();
  EXPECT_TRUE(QFileInfo::exists(sessions + "/" + interrupted + "/thumbnail.png"));
  EXPECT_FALSE(manifest.contains("End frame"));
  const std::optional<double> video = vm::VideoLength::seconds(sessions + "/" + interrupted, "recording.mp4");
  ASSERT_TRUE(video);
  EXPECT_TRUE(manifest.contains(QString("video of %1s").arg(*video, 0, 'f', 1)));
  EXPECT_FALSE(QFileInfo::exists(sessions + "/" + interrupted + "/" + vm::ScreenRecorder::kInProgressFileName));

  const QString drawn = read(sessions + "/" + drawing + "/SESSION.md");
  EXPECT_TRUE(drawn.startsWith("# Glimmerpad Agent Annotation\n\n**Type:** present\n**Name:** Login flow\n"
                               "**App:** Agent\n**Strokes:** 2\n"))
      << drawn.toStdString();
  EXPECT_TRUE(drawn.contains("*Interrupted:"));

  // `latest` moved from the complete session to the newest completed one.
  EXPECT_LT(complete, interrupted);
  EXPECT_EQ(latest(), interrupted);

  // Once the recording stops it is the newest complete session by time of writing, but an older
  // interrupted one found later leaves `latest` alone.
  recorder_->stopRecording();
  EXPECT_EQ(latest(), running);
  // On a finished file the length is the player's.
  const QString finished = sessions + "/" + running + "/recording.mp4";
  ASSERT_TRUE(vm::VideoLength::seconds(sessions + "/" + running, "recording.mp4"));
  EXPECT_NEAR(*vm::VideoLength::seconds(sessions + "/" + running, "recording.mp4"),
              probeMp4(finished).video.durationSeconds, 0.01);
  const QString oldest = "19990101-000000.000";
  copyFolder(sessions + "/" + running, sessions + "/" + oldest);
  QFile::remove(sessions + "/" + oldest + "/SESSION.md");
  EXPECT_EQ(vm::SessionRecovery::run(vm::StorageManager::shared(), later()).completed, QStringList{oldest});
  EXPECT_EQ(latest(), running);
}

TEST_F(SessionRecoveryTest, ARecoveredManifestIsTheOneTheStopWouldHaveWrittenButForItsInterruptedLine) {
  // The same recording twice: once stopped, once cut off where its stop would write the manifest
  // (a folder in the way stands for the kill).
  auto record = [&](bool manifestWritable) {
    frames_->push(frame(kGray));  // the start frame
    const QString id = recorder_->startRecording("fire", 1000, "mcp");
    const QString dir = sessionsDir() + "/" + id;
    tickWith(frame(kGray));
    tickWith(frame(kGray, {{0, 0}, {1, 0}}));
    tickWith(frame(kGray, {{0, 0}, {1, 0}}, Qt::red));
    tickWith(frame(Qt::black));
    tickWith(frame(Qt::black, {{7, 5}}, Qt::red));
    tickWith(frame(Qt::black, {{7, 5}, {3, 2}}, Qt::red));
    if (!manifestWritable) {
      EXPECT_TRUE(QDir().mkpath(dir + "/SESSION.md"));
    }
    EXPECT_EQ(recorder_->stopRecordingReport().manifestSaved, manifestWritable);
    if (!manifestWritable) {
      EXPECT_TRUE(QDir().rmdir(dir + "/SESSION.md"));
    }
    clock_->advanceMs(60000);
    return dir;
  };
  const QString stopped = record(true);
  const QString interrupted = record(false);
  ASSERT_TRUE(QFileInfo::exists(interrupted + "/" + vm::ScreenRecorder::kInProgressFileName));
  EXPECT_EQ(vm::SessionRecovery::run(vm::StorageManager::shared(), later()).completed,
            QStringList{QFileInfo(interrupted).fileName()});

  // All but the lines naming the session and its start time (the two runs differ there).
  auto lines = [&](const QString& dir) {
    QStringList kept;
    for (const QString& line : read(dir + "/SESSION.md").split('\n'))
      if (!line.startsWith("- **Session ID:**") && !line.startsWith("- **Timestamp:**")) kept << line;
    return kept;
  };
  QStringList recovered = lines(interrupted);
  const QStringList interruptedLines = recovered.filter(QRegularExpression("^- \\*\\*Interrupted:\\*\\* "));
  ASSERT_EQ(interruptedLines.size(), 1) << recovered.join('\n').toStdString();
  EXPECT_TRUE(interruptedLines.first().contains("from its timeline")) << interruptedLines.first().toStdString();
  recovered.removeAll(interruptedLines.first());
  EXPECT_EQ(recovered.join('\n').toStdString(), lines(stopped).join('\n').toStdString());
  EXPECT_TRUE(lines(stopped).filter("End frame").size() == 1);
  EXPECT_TRUE(QFileInfo::exists(interrupted + "/thumbnail.png"));
}

// A long timeline (its in-progress record holds up to 16 MiB) makes a manifest larger than what its
// readers take (get_annotations, History): the manifest written keeps within their cap, its first entries
// and its last, and says how many it left out.
TEST_F(SessionRecoveryTest, ARecoveredManifestNeverExceedsWhatItsReadersTake) {
  const QString id = "20261216-120000.000";
  const QString dir = sessionsDir() + "/" + id;
  QImage start(64, 48, QImage::Format_RGB32);
  start.fill(kGray);
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(start.save(dir + "/frame-000-start.png"));
  const QDateTime begun = QDateTime::currentDateTimeUtc().addSecs(-7200);
  vm::InProgressRecord record;
  ASSERT_TRUE(record.create(dir, {id, "mcp", "fire", "fire", begun}, nullptr));
  ASSERT_TRUE(record.append({begun, "recording_start", "Started monitoring fire", QString("frame-000-start.png"), 0, 0}, 0));
  int64_t entries = 0;
  // Long entries, so that fewer make a manifest of over 9 MB (the record holds 16 MiB).
  const QString details = QString("12 minor changes coalesced ") + QString(1000, 'x');
  for (; entries < 9000; ++entries)
    ASSERT_TRUE(record.append({begun.addMSecs(entries * 10), "minor_changes", details, std::nullopt, 3, 0.5}, entries));
  record.close(false);  // as a kill leaves it: the record stays

  ASSERT_EQ(vm::SessionRecovery::run(vm::StorageManager::shared(), later()).completed, QStringList{id});
  const vm::SessionFile::Read manifest = vm::SessionFile::read(dir, "SESSION.md", vm::SessionFile::Kind::manifest);
  ASSERT_TRUE(manifest) << vm::SessionFile::failureText(manifest, "SESSION.md").toStdString();
  const QString text = QString::fromUtf8(*manifest);
  const QRegularExpression cut("\\*The timeline lists its first (\\d+) and its last entry of (\\d+): (\\d+) entries were "
                               "left out to keep this manifest within 8 MiB\\. Every keyframe is in this folder\\.\\*");
  const QRegularExpressionMatch said = cut.match(text);
  ASSERT_TRUE(said.hasMatch()) << text.right(2000).toStdString();
  const qint64 listed = said.captured(1).toLongLong(), all = said.captured(2).toLongLong();
  EXPECT_EQ(all, entries + 2) << "its start, every change, and the end the recovery adds";
  EXPECT_EQ(said.captured(3).toLongLong(), all - listed - 1);
  EXPECT_EQ(text.split('\n').filter(QRegularExpression("^\\| T\\+")).size(), listed + 1);
  EXPECT_TRUE(text.contains("| recording_end | Recording interrupted.")) << "the last entry is kept";
  EXPECT_TRUE(text.contains("## Summary"));
  EXPECT_TRUE(text.contains(QString("- **Minor changes:** 0 visual + %1 coalesced minor updates").arg(entries * 12)))
      << "the summary counts every entry";
}

// A folder changed a moment ago may still be being written by another process; one whose time lies
// in the future was written before the clock was set back, and is recovered like an old one.
TEST_F(SessionRecoveryTest, OnlyAFolderChangedInTheLastMinuteIsLeftAlone) {
  struct Case {
    const char* name;
    qint64 nowAfterWriteSecs;  // how long after the folder's last change recovery runs
    bool recovered;
  };
  const Case cases[] = {
      {"changed a second ago", 1, false},
      {"changed two minutes ago", 120, true},
      {"changed an hour in the future", -3600, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QString("2000010%1-000000.000").arg(++index);
    const QString dir = sessionsDir() + "/" + id;
    ASSERT_TRUE(glimmerpad_test::writeFile(dir + "/session.json", agentDrawing(id)));
    const QDateTime changed = QFileInfo(dir).lastModified().toUTC();
    const vm::SessionRecovery::Outcome outcome =
        vm::SessionRecovery::run(vm::StorageManager::shared(), changed.addSecs(c.nowAfterWriteSecs));
    EXPECT_EQ(outcome.completed.contains(id), c.recovered);
    EXPECT_EQ(QFileInfo::exists(dir + "/SESSION.md"), c.recovered);
  }
  // An empty folder a moment old is left too.
  const QString empty = sessionsDir() + "/20000201-000000.000";
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_EQ(vm::SessionRecovery::run(vm::StorageManager::shared(), QDateTime::currentDateTimeUtc()).removedEmpty, 0);
  EXPECT_TRUE(QFileInfo::exists(empty));
}

// The video's length is read from the session's own MP4 alone: whatever else lies under the name
// (a link, a playlist or list naming other files, another container, a FIFO, a folder) is no
// video, and nothing it names is opened.
TEST_F(SessionRecoveryTest, TheVideosLengthIsReadOnlyFromARegularMp4InTheFolder) {
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(10);
  const QString id = recorder_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "mcp");
  for (int i = 0; i < 12; ++i) tickWith(frame(kGray), 100);
  recorder_->stopRecording();
  const QString real = sessionsDir() + "/" + id + "/recording.mp4";
  ASSERT_TRUE(vm::VideoLength::seconds(sessionsDir() + "/" + id, "recording.mp4"));

  // Outside the data folder: what a planted file would point at.
  const QString outside = glimmerpad_test::testHome() + "/outside.mp4";
  ASSERT_TRUE(QFile::copy(real, outside));
  struct Case {
    const char* name;
    std::function<bool(const QString& path)> plant;
    bool readable;
  };
  const Case cases[] = {
      {"the session's own video", [&](const QString& path) { return QFile::copy(real, path); }, true},
      {"a link to a video outside", [&](const QString& path) { return QFile::link(outside, path); }, false},
      {"a link to the session's own video", [&](const QString& path) { return QFile::link(real, path); }, false},
      {"an HLS playlist naming a video outside",
       [&](const QString& path) {
         return glimmerpad_test::writeFile(path, ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile:" + outside +
                                                  "\n#EXT-X-ENDLIST\n")
                                                     .toUtf8());
       },
       false},
      {"a concat list naming a video outside",
       [&](const QString& path) {
         return glimmerpad_test::writeFile(path, ("ffconcat version 1.0\nfile '" + outside + "'\n").toUtf8());
       },
       false},
      {"a WAV file", [&](const QString& path) {
         // 44-byte header of an empty 16-bit mono 44.1 kHz WAV.
         const unsigned char header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                           16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0,
                                           2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
         return glimmerpad_test::writeFile(path, QByteArray(reinterpret_cast<const char*>(header), 44));
       },
       false},
      {"a FIFO", [&](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, false},
      {"a folder", [&](const QString& path) { return QDir().mkpath(path); }, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = sessionsDir() + QString("/2000020%1-000000.000").arg(++index);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(c.plant(dir + "/recording.mp4"));
    EXPECT_EQ(vm::VideoLength::seconds(dir, "recording.mp4").has_value(), c.readable);
    // An interrupted recording around it: its manifest names no length read elsewhere.
    ASSERT_TRUE(QFile::copy(sessionsDir() + "/" + id + "/frame-000-start.png", dir + "/frame-000-start.png"));
    ASSERT_TRUE(vm::SessionRecovery::run(vm::StorageManager::shared(), later()).completed.contains(QFileInfo(dir).fileName()));
    EXPECT_EQ(read(dir + "/SESSION.md").contains("video of "), c.readable);
  }
}

}  // namespace
