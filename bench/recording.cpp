// Cost of the screen recorder's capture tick at 1920x1080 and its CPU share over real
// recordings, without and with the video. Prints the figures; run it through `make bench` (a
// private display). `--video-only` runs the video race alone.
//
//   per step   wall time (median) and CPU time (all threads, mean) of the grab, the grid
//              comparison and a keyframe (drawing, PNG, file)
//   tick       the recorder's own tick, on its thread, without a change and with a keyframe
//   CPU share  30-second recordings at the default interval (1000 ms) of a 1920x1080 window
//              that changes every second: a block that moves to a new cell each time (a
//              keyframe every second), and a block that blinks in one place (coalesced); the
//              timeline alone, as when "SaveRawVideo" is off
//   video      the default: "SaveRawVideo" on, 30 s at 30 fps of a terminal that scrolls a
//              hundred lines a second across the display, recorded by the app itself (started as
//              `glimmerpad --mcp`, driven as an agent drives it) beside `ffmpeg -f x11grab`
//              recording the same area at the same size, rate, preset and bit rate at the same
//              moment, on a busy desktop: two busy programs per usable core, each in a session of
//              its own (run it under `taskset -c 0-5` for six cores). Frames in each file, CPU of
//              each, how long each stop took; then the app's RSS 10 s after the stop and after five
//              more recordings against its idle figure, and a full-screen capture's page faults
//              and CPU before and after the recordings. Goal lines as every benchmark prints them;
//              the exit status is non-zero when one fails, or when a figure cannot be read.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QCoreApplication>

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <atomic>
#include <thread>
#include <vector>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include "BenchSupport.h"
#include "MediaBenchSupport.h"
#include "RaceCompetitors.h"
#include "core/AtomicFile.h"
#include "core/PngEncoder.h"
#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"
#include "recording/FrameComparison.h"
#include "recording/KeyframeRenderer.h"
#include "recording/ScreenCaptureFrameSource.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/Mp4VideoOutput.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kRuns = 21;
constexpr int kRecordingSeconds = 30;

bench::Goals& goals() {
  static bench::Goals instance("bench_recording");
  return instance;
}
void goal(const QString& what, const QString& figure, const QString& target, bool pass) {
  goals().check(what.toStdString(), figure.toStdString(), target.toStdString(), pass);
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall median and mean CPU time of `run`, printed on one line; the median, or none when a run
// failed.
std::optional<double> measure(const char* name, const std::function<bool()>& run) {
  const double before = cpuSeconds();
  const double wall = bench::medianMs(run, kRuns, true);
  const double cpu = (cpuSeconds() - before) * 1000.0 / (kRuns + 1);
  if (wall < 0) {
    std::printf("  %-44s failed\n", name);
    return std::nullopt;
  }
  std::printf("  %-44s %7.2f ms wall %7.2f ms CPU\n", name, wall, cpu);
  return wall;
}

// The screen, with a black block moved to the next grid cell on every capture: every tick of
// the recorder then has a new change to save.
class MovingChangeSource : public vm::RecordingFrameSource {
 public:
  vm::RecordedFrame capture(const vm::RecordingTarget& target, bool showsCursor) override {
    vm::RecordedFrame frame = screen_.capture(target, showsCursor);
    const int cw = frame.image.width() / 8, ch = frame.image.height() / 6;
    const int cell = step_++ % 48;
    QPainter(&frame.image).fillRect((cell % 8) * cw, (cell / 8) * ch, cw, ch, Qt::black);
    return frame;
  }

 private:
  vm::ScreenCaptureFrameSource screen_;
  int step_ = 0;
};

std::unique_ptr<QProcess> fullScreenWindow(const vm::PlatformDisplay& display, const QStringList& extra) {
  return bench::startTestWindow(QStringList{"--geometry", QStringLiteral("%1x%2+0+0")
                                                              .arg(display.frame.width())
                                                              .arg(display.frame.height())} +
                                extra);
}

// Records `appName` for 30 seconds with the recorder ticking by itself; prints its CPU share.
void recordFor30Seconds(const char* what, const QString& appName, int width, int height) {
  vm::ScreenRecorder recorder(vm::StorageManager::shared());  // no video output: the timeline alone
  const double before = cpuSeconds();
  recorder.startRecording(appName, 1000, "mcp");
  QThread::sleep(kRecordingSeconds);
  recorder.stopRecording();
  const double cpu = cpuSeconds() - before;
  int64_t images = 0;
  for (const auto& entry : recorder.timeline()) images += entry.keyframe ? 1 : 0;
  const double share = cpu / kRecordingSeconds * 100.0;
  std::printf("  %dx%d window, %s:\n", width, height, what);
  std::printf("    %.2f s CPU in %d s: %.2f %% of one core; %lld frames analysed, %lld images saved\n", cpu,
              kRecordingSeconds, share, (long long)recorder.frameIndex(), (long long)images);
  goal(QStringLiteral("CPU share of a timeline recording, %1").arg(what), QStringLiteral("%1 %").arg(share, 0, 'f', 2),
       "< 2 % of one core", recorder.frameIndex() > 0 && share < 2.0);
}


struct VideoFile {
  int64_t frames = 0;
  double seconds = 0;
  double sizeMb = 0;
  // How evenly the frames were taken, from their timestamps at 30 fps: gaps of more than one and
  // a half frames (frames missing), frames less than half a frame after the one before (taken to
  // catch up: nearly the same picture twice), the longest gap.
  int64_t longGaps = 0;
  int64_t closeFrames = 0;
  double longestGapMs = 0;
  double closestGapMs = 0;  // frames taken to catch up after a stall come this close at most
};

VideoFile probeVideo(const QString& path) {
  VideoFile file;
  file.sizeMb = QFileInfo(path).size() / 1e6;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return file;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t first = INT64_MAX, end = INT64_MIN;
    std::vector<int64_t> times;
    while (index >= 0 && av_read_frame(context, packet) >= 0) {
      if (packet->stream_index == index) {
        ++file.frames;
        first = std::min(first, packet->pts);
        end = std::max(end, packet->pts + packet->duration);
        times.push_back(packet->pts);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (file.frames > 0) {
      const double unit = av_q2d(context->streams[index]->time_base);
      file.seconds = double(end - first) * unit;
      std::sort(times.begin(), times.end());
      const double frameMs = 1000.0 / 30;
      file.closestGapMs = times.size() > 1 ? 1e9 : 0;
      for (size_t i = 1; i < times.size(); ++i) {
        const double gapMs = double(times[i] - times[i - 1]) * unit * 1000.0;
        file.longestGapMs = std::max(file.longestGapMs, gapMs);
        file.closestGapMs = std::min(file.closestGapMs, gapMs);
        if (gapMs > 1.5 * frameMs) ++file.longGaps;
        if (gapMs < 0.5 * frameMs) ++file.closeFrames;
      }
    }
  }
  avformat_close_input(&context);
  return file;
}

// Figures of another process from /proc: resident set (MB), CPU seconds (all threads) and minor
// page faults. None when they cannot be read (the process has gone): a goal on them then fails.
std::optional<double> processRssMb(qint64 pid) {
  const std::optional<long long> kiB =
      pid > 0 ? bench::procStatusKiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS") : std::nullopt;
  return kiB ? std::optional<double>(double(*kiB) / 1024.0) : std::nullopt;
}
// What of the resident set is the heap and what is mapped files (the libraries' code), in MB.
QString processRssParts(qint64 pid) {
  const QString status = QStringLiteral("/proc/%1/status").arg(pid);
  const std::optional<long long> anon = bench::procStatusKiB(status, "RssAnon"),
                                 file = bench::procStatusKiB(status, "RssFile");
  if (!anon || !file) return QStringLiteral("unreadable");
  return QStringLiteral("%1 MB anonymous, %2 MB of files").arg(double(*anon) / 1024.0, 0, 'f', 0).arg(double(*file) / 1024.0, 0, 'f', 0);
}
// CPU seconds of a process's threads by name (x264's threads carry their creator's).
std::map<QString, double> threadCpuSeconds(qint64 pid) {
  std::map<QString, double> seconds;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks + "/" + tid + "/comm");
    const std::optional<double> cpu = bench::procStatCpuSeconds(bench::procStatFields(tasks + "/" + tid + "/stat"));
    if (!cpu || !comm.open(QIODevice::ReadOnly)) continue;
    seconds[QString::fromUtf8(comm.readAll().trimmed())] += *cpu;
  }
  return seconds;
}

struct ProcessCounters {
  double cpuSeconds = 0;
  int64_t minorFaults = 0;
};
std::optional<ProcessCounters> processCounters(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  const QList<QByteArray> fields = bench::procStatFields(QStringLiteral("/proc/%1/stat").arg(pid));
  const std::optional<double> cpu = bench::procStatCpuSeconds(fields);
  const std::optional<long long> faults = fields.size() > 7 ? bench::readInteger(fields[7]) : std::nullopt;
  if (!cpu || !faults) return std::nullopt;
  return ProcessCounters{*cpu, *faults};
}

class AgentSession {
 public:
  bool start() {
    QProcessEnvironment env;
    for (const char* name : {"PATH", "DISPLAY", "USER", "LOGNAME", "SHELL", "TERM", "HOME", "XDG_CONFIG_HOME"}) {
      const QString value = qEnvironmentVariable(name);
      if (!value.isEmpty()) env.insert(name, value);
    }
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + "/../Vistamark/glimmerpad", {"--mcp"});
    if (!process_.waitForStarted(10000)) return false;
    return call(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
                R"("capabilities":{},"clientInfo":{"name":"bench_recording","version":"1"}}})")
        .contains("result");
  }
  QByteArray call(const QByteArray& line) {
    process_.write(line + "\n");
    qsizetype end = -1;
    QElapsedTimer timer;
    timer.start();
    while ((end = buffer_.indexOf('\n')) < 0 && timer.elapsed() < 60000) {
      process_.waitForReadyRead(1000);
      buffer_ += process_.readAllStandardOutput();
    }
    if (end < 0) return {};
    const QByteArray reply = buffer_.left(end);
    buffer_.remove(0, end + 1);
    return reply;
  }
  QByteArray tool(const char* name, const QByteArray& arguments) {
    return call(QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(++id_) + R"(,"method":"tools/call",)" +
                R"("params":{"name":")" + name + R"(","arguments":)" + arguments + "}}");
  }
  // The process that records: the app named in the endpoint record, or this one.
  qint64 recordingPid() const {
    QFile record(qEnvironmentVariable("HOME") + "/.glimmerpad/mcp-endpoint.json");
    if (record.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = record.readAll();
      const int at = bytes.indexOf("\"pid\"");
      if (at >= 0) {
        const qint64 pid = bytes.mid(bytes.indexOf(':', at) + 1).trimmed().split(',').first().split('}').first().toLongLong();
        if (pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return pid;
      }
    }
    return process_.processId();
  }
  void stop() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) process_.kill();
  }

 private:
  QProcess process_;
  QByteArray buffer_;
  int id_ = 0;
};

// What the app logged about the recording of the race: its capture loop's ticks (how many were
// given up or dropped, and where the time went) and its encoder's frames.
QStringList raceRecordingLines() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = qEnvironmentVariable("HOME") + "/.local/state";
  QFile log(state + "/glimmerpad/glimmerpad.log");
  QStringList lines;
  if (!log.open(QIODevice::ReadOnly)) return lines;
  bool withVideo = false;  // the recording with a video writer, not one of the timeline alone
  for (const QByteArray& line : log.readAll().split('\n')) {
    withVideo = withVideo || line.contains("video writer started");
    if (!withVideo) continue;
    if (line.contains("capture tick(s)") || line.contains("video frames:") || line.contains("video saved") ||
        line.contains("the stop took"))
      lines << QString::fromUtf8(line);
    if (line.contains("recording stopped (session")) break;
  }
  return lines;
}

QString mb(std::optional<double> value) {
  return value ? QStringLiteral("%1 MB").arg(*value, 0, 'f', 0) : QStringLiteral("unreadable");
}

// A full-screen capture as an agent asks for it, `count` times: the median page faults and time
// of a call, and its mean CPU (the kernel counts CPU time in hundredths of a second, too coarse for
// one call). Medians: now and then a call faults a whole frame in (the heap handed back by some
// other work), which a mean of a few calls reads as a change in every call. None when the app's
// figures cannot be read.
struct CaptureCost {
  double faults = 0;
  double cpuMs = 0;
  double wallMs = 0;
};
std::optional<CaptureCost> captureCost(AgentSession& agent, qint64 pid, const QSize& screen, int count) {
  const QByteArray arguments = QStringLiteral(R"({"x":0,"y":0,"width":%1,"height":%2})")
                                   .arg(screen.width())
                                   .arg(screen.height())
                                   .toUtf8();
  std::vector<double> wall, faults;
  // The first calls after a start or a recording make the heaps of the threads that serve them.
  for (int i = 0; i < count; ++i) agent.tool("capture_region", arguments);
  const std::optional<ProcessCounters> first = processCounters(pid);
  std::optional<ProcessCounters> last = first;
  for (int i = 0; i < count && last; ++i) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray reply = agent.tool("capture_region", arguments);
    if (!reply.contains("\"image\"")) return std::nullopt;
    wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    const std::optional<ProcessCounters> now = processCounters(pid);
    if (now) faults.push_back(double(now->minorFaults - last->minorFaults));
    last = now;
  }
  if (!first || !last) return std::nullopt;
  std::sort(wall.begin(), wall.end());
  std::sort(faults.begin(), faults.end());
  return CaptureCost{faults[faults.size() / 2], (last->cpuSeconds - first->cpuSeconds) * 1000.0 / count,
                     wall[wall.size() / 2]};
}

// The default recording as an agent makes it in the app (video on, 30 fps) of a terminal that
// scrolls across the display, on a desktop with two busy programs per usable core, with
// `ffmpeg -f x11grab` recording the same area at the same moment; then the app's memory after
// the stop and after five more recordings, and what a full-screen capture costs it before and
// after the recordings.
void raceFfmpegOnABusyDesktop(const vm::PlatformDisplay& display) {
  const QSize screen = display.pixelSize;
  constexpr int kFps = 30;
  constexpr int kCaptureCalls = 15;
  QTemporaryDir dir;
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(kFps);

  race::ScrollingTerminal terminal(screen);
  std::optional<vm::WindowInfo> window;
  for (int i = 0; i < 100 && !window; ++i) {
    QThread::msleep(100);
    const std::vector<vm::WindowInfo> found = vm::WindowDiscovery::findWindows(race::ScrollingTerminal::kClass);
    if (!found.empty()) window = found.front();
  }
  AgentSession agent;
  if (!terminal.started() || !window || !agent.start()) {
    goal("the scrolling terminal and the app as an agent drives it", "did not start", "both started", false);
    return;
  }
  QThread::sleep(5);  // the app settles after its start
  const qint64 pid = agent.recordingPid();
  const std::optional<CaptureCost> captureBefore = captureCost(agent, pid, screen, kCaptureCalls);
  // Idle once the captures have made their heaps (the process keeps what its largest capture
  // needed, by design): what a recording adds is measured from there.
  QThread::sleep(5);
  const std::optional<double> rssIdle = processRssMb(pid);
  const QString partsIdle = processRssParts(pid);
  // The window as the app records it: its frame in pixels.
  const QRect area = QRectF(double(window->x) * display.scaleFactor, double(window->y) * display.scaleFactor,
                            double(window->width) * display.scaleFactor, double(window->height) * display.scaleFactor)
                         .toRect()
                         .intersected(QRect(QPoint(0, 0), screen));
  const int64_t bitRate = int64_t(area.width()) * area.height() * 2;

  std::optional<double> appCpu;
  bench::ChildFigures ffmpeg;
  double appStopSeconds = 0, ffmpegStopSeconds = 0;
  bool appAnswered = false;
  VideoFile ours, theirs;
  size_t busyPrograms = 0;
  double loadDuring = 0;
  std::map<QString, double> threadsBefore, threadsAfter;
  {
    race::BusyDesktop load;
    busyPrograms = load.programs();
    QThread::sleep(2);  // the load has spread over the cores
    const QString ffmpegPath = dir.filePath("ffmpeg.mp4");
    const std::optional<ProcessCounters> before = processCounters(pid);
    threadsBefore = threadCpuSeconds(pid);
    race::FfmpegRecording peer(area, kFps, bitRate, ffmpegPath);
    appAnswered = agent.tool("start_recording", QByteArray(R"({"app_name":")") + race::ScrollingTerminal::kClass + "\"}")
                      .contains("result");
    QThread::sleep(kRecordingSeconds);
    double average[1] = {0};
    if (getloadavg(average, 1) == 1) loadDuring = average[0];
    ffmpeg = peer.stop(&ffmpegStopSeconds);
    QElapsedTimer stopTimer;
    stopTimer.start();
    appAnswered = agent.tool("stop_recording", "{}").contains("result") && appAnswered;
    appStopSeconds = double(stopTimer.nsecsElapsed()) / 1e9;
    const std::optional<ProcessCounters> after = processCounters(pid);
    threadsAfter = threadCpuSeconds(pid);
    if (before && after) appCpu = after->cpuSeconds - before->cpuSeconds;
    theirs = probeVideo(ffmpegPath);
  }
  const QStringList frameLines = raceRecordingLines();
  const std::optional<QString> latest = vm::StorageManager::shared().latestSessionDir();
  ours = probeVideo(QDir(latest.value_or(QString())).filePath("recording.mp4"));
  QThread::sleep(10);
  const std::optional<double> rssAfterOne = processRssMb(pid);
  const QString partsAfterOne = processRssParts(pid);
  for (int i = 0; i < 5; ++i) {
    agent.tool("start_recording", QByteArray(R"({"app_name":")") + race::ScrollingTerminal::kClass + "\"}");
    QThread::sleep(10);
    agent.tool("stop_recording", "{}");
  }
  QThread::sleep(10);
  const std::optional<double> rssAfterSix = processRssMb(pid);
  const std::optional<CaptureCost> captureAfter = captureCost(agent, pid, screen, kCaptureCalls);
  agent.stop();

  std::printf("%d s of a %dx%d terminal scrolling a hundred lines a second at %d fps, the app recording it as an "
              "agent asks (video on), ffmpeg -f x11grab recording its area at the same moment; %zu busy programs "
              "beside (two per usable core, %d cores), load average %.1f during the race\n",
              kRecordingSeconds, area.width(), area.height(), kFps, busyPrograms, bench::usableCores(), loadDuring);
  std::printf("  %-22s %8s %8s %8s %8s %10s %10s %12s\n", "", "frames", "length", "CPU s", "stop s", "gaps>50ms",
              "apart<17ms", "longest gap");
  std::printf("  %-22s %8lld %7.2fs %8.2f %8.2f %10lld %10lld %9.0f ms\n", "Glimmerpad (the app)",
              (long long)ours.frames, ours.seconds, appCpu.value_or(-1), appStopSeconds, (long long)ours.longGaps,
              (long long)ours.closeFrames, ours.longestGapMs);
  std::printf("  %-22s %8lld %7.2fs %8.2f %8.2f %10lld %10lld %9.0f ms\n",
              ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg (failed)", (long long)theirs.frames, theirs.seconds,
              ffmpeg.cpuMs / 1000, ffmpegStopSeconds, (long long)theirs.longGaps, (long long)theirs.closeFrames,
              theirs.longestGapMs);
  std::printf("alike: the same area at the same moment, 30 fps, libx264 veryfast at the same bit rate, yuv420p, no "
              "B-frames, a key frame every 2 s at most, only frames actually captured (ffmpeg with -fps_mode "
              "passthrough), each in a session of its own\n");
  std::printf("not alike: the app grabs the window and also keeps its change timeline and keyframes; ffmpeg grabs "
              "the display's area; x264 runs 4 threads in the app, its own choice in ffmpeg; the app's x264 spends the "
              "bit rate per frame of the nominal 30 fps (force-cfr), ffmpeg's by the frames' own times (a frame "
              "kept among fewer gets more bits there); the app's x264 keeps no macroblock tree (mbtree=0)\n");
  std::printf("the app's CPU in the race by thread:");
  for (const auto& [name, seconds] : threadsAfter) {
    const auto it = threadsBefore.find(name);
    const double spent = seconds - (it == threadsBefore.end() ? 0.0 : it->second);
    if (spent >= 0.05) std::printf(" %s %.1f s;", qPrintable(name), spent);
  }
  std::printf("\n");
  std::printf("the app's log of that recording:\n");
  for (const QString& line : frameLines) std::printf("  %s\n", qPrintable(line));
  std::printf("  app RSS idle: %s; 10 s after the stop: %s\n", qPrintable(partsIdle), qPrintable(partsAfterOne));
  if (captureBefore && captureAfter)
    std::printf("  a full-screen capture_region (median page faults and time, mean CPU, of %d calls): before the "
                "recordings %.0f page faults, %.1f ms CPU, %.1f ms; after them %.0f page faults, %.1f ms CPU, %.1f ms\n",
                kCaptureCalls, captureBefore->faults, captureBefore->cpuMs, captureBefore->wallMs, captureAfter->faults,
                captureAfter->cpuMs, captureAfter->wallMs);

  goal("the app answered start_recording and stop_recording", appAnswered ? "yes" : "no", "yes", appAnswered);
  goal("frames under load against ffmpeg's beside it",
       QStringLiteral("%1 vs %2").arg(ours.frames).arg(theirs.frames), ">= 95 % of ffmpeg's",
       ffmpeg.ok && theirs.frames > 0 && ours.frames * 100 >= theirs.frames * 95);
  goal("app CPU against ffmpeg's, same recording",
       appCpu ? QStringLiteral("%1 s vs %2 s").arg(*appCpu, 0, 'f', 1).arg(ffmpeg.cpuMs / 1000, 0, 'f', 1)
              : QStringLiteral("unreadable"),
       "<= ffmpeg's", ffmpeg.ok && appCpu && *appCpu <= ffmpeg.cpuMs / 1000);
  goal("stop_recording under load", QStringLiteral("%1 s").arg(appStopSeconds, 0, 'f', 1), "< 5 s",
       appAnswered && appStopSeconds < 5.0);
  goal("app RSS 10 s after the stop, against idle", mb(rssAfterOne) + " vs " + mb(rssIdle), "<= idle + 50 MB",
       rssIdle && rssAfterOne && *rssAfterOne - *rssIdle <= 50);
  goal("app RSS 10 s after five more recordings, against idle", mb(rssAfterSix) + " vs " + mb(rssIdle),
       "<= idle + 50 MB", rssIdle && rssAfterSix && *rssAfterSix - *rssIdle <= 50);
  // Captures after a recording cost what they cost before it (the recording leaves the
  // allocator's settings as it found them).
  goal("page faults of a full-screen capture after the recordings, against before",
       captureBefore && captureAfter
           ? QStringLiteral("%1 vs %2").arg(captureAfter->faults, 0, 'f', 0).arg(captureBefore->faults, 0, 'f', 0)
           : QStringLiteral("unreadable"),
       "<= before x 1.3 + 50", captureBefore && captureAfter && captureAfter->faults <= captureBefore->faults * 1.3 + 50);
  goal("app CPU of a full-screen capture after the recordings, against before",
       captureBefore && captureAfter
           ? QStringLiteral("%1 ms vs %2 ms").arg(captureAfter->cpuMs, 0, 'f', 1).arg(captureBefore->cpuMs, 0, 'f', 1)
           : QStringLiteral("unreadable"),
       "<= before x 1.3", captureBefore && captureAfter && captureAfter->cpuMs <= captureBefore->cpuMs * 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--busy") == 0) race::spinForever();
  // Fonts for keyframe labels without a window of our own; the platform layer reaches the X
  // server by itself.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  bench::useHomeOfItsOwn(home);
  QGuiApplication app(argc, argv);
  // The test windows started below are real X clients.
  ::unsetenv("QT_QPA_PLATFORM");

  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_recording: no X display\n");
    return 1;
  }
  const auto& display = displays.front();
  const int width = display.pixelSize.width(), height = display.pixelSize.height();
  const bool videoOnly = app.arguments().contains("--video-only");
  auto desktop = fullScreenWindow(display, {"--type", "desktop", "--pattern", "gradient"});
  auto page = bench::startTestWindow({"--title", "Document", "--pattern", "page", "--geometry", "1100x800+60+80"});
  if (!desktop || !page) {
    std::fprintf(stderr, "bench_recording: the test windows did not start\n");
    return 1;
  }

  if (videoOnly) {
    raceFfmpegOnABusyDesktop(display);
    for (QProcess* process : {desktop.get(), page.get()}) {
      process->terminate();
      process->waitForFinished(3000);
    }
    return goals().exitStatus();
  }
  std::printf("Recording tick on a %dx%d desktop (gradient and a page of text), %d runs\n", width, height, kRuns);
  const vm::RecordingTarget target = vm::RecordingTarget::fullScreen(display.id);
  vm::ScreenCaptureFrameSource source;
  QImage previous, current;
  measure("grab (whole display, MIT-SHM)", [&] {
    previous = current;
    current = source.capture(target, false).image;
    return !current.isNull();
  });
  QImage changed = current.copy();
  QPainter(&changed).fillRect(0, 0, width / 8, height / 6, Qt::black);
  measure("compare, no change", [&] { return vm::FrameComparison::diffFrames(previous, current).empty(); });
  measure("compare, one cell changed", [&] { return vm::FrameComparison::diffFrames(current, changed).size() == 1; });
  const auto cells = vm::FrameComparison::diffFrames(current, changed);
  QImage keyframe;
  measure("keyframe: drawing", [&] {
    keyframe = vm::KeyframeRenderer::render(changed, cells);
    return !keyframe.isNull();
  });
  QByteArray png;
  measure("keyframe: PNG", [&] {
    png = vm::encodePngFast(keyframe);
    return !png.isEmpty();
  });
  const QString keyframePath = home.filePath("change-001.png");
  measure("keyframe: file", [&] { return vm::writeFileAtomically(keyframePath, png); });
  {
    vm::ScreenRecorder recorder(vm::StorageManager::shared(), nullptr, nullptr, vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    const std::optional<double> tick = measure("tick without a change (grab + compare)", [&] {
      recorder.tickNow();
      return true;
    });
    goal("the recorder's tick without a change, 1920x1080 (median)",
         tick ? QStringLiteral("%1 ms").arg(*tick, 0, 'f', 2) : QStringLiteral("failed"), "< 8 ms", tick && *tick < 8.0);
    recorder.stopRecording();
  }
  {
    vm::ScreenRecorder recorder(vm::StorageManager::shared(), std::make_shared<MovingChangeSource>(), nullptr,
                                vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    measure("tick with a keyframe (grab, compare, save)", [&] {
      recorder.tickNow();
      return true;
    });
    recorder.stopRecording();
  }

  std::printf("%d-second recordings at the default interval (1000 ms), the timeline alone (\"SaveRawVideo\" off)\n",
              kRecordingSeconds);
  auto mover = fullScreenWindow(display, {"--class", "MoverApp", "--color", "#f0f0f0", "--moving-block", "1000"});
  if (!mover) return 1;
  recordFor30Seconds("a block moving to a new cell every second", "MoverApp", width, height);
  mover->terminate();
  mover->waitForFinished(3000);
  auto blinker = fullScreenWindow(display, {"--class", "BlinkerApp", "--color", "#f0f0f0", "--blinking-block", "1000"});
  if (!blinker) return 1;
  recordFor30Seconds("a block blinking in one place every second", "BlinkerApp", width, height);
  blinker->terminate();
  blinker->waitForFinished(3000);
  raceFfmpegOnABusyDesktop(display);

  for (QProcess* process : {desktop.get(), page.get()}) {
    process->terminate();
    process->waitForFinished(3000);
  }
  return goals().exitStatus();
}
