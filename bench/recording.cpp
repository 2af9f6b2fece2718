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
//   video      the default: "SaveRawVideo" on, three races of 30 s at 30 fps of a terminal that
//              scrolls a hundred lines a second across the display, recorded by the app itself
//              (started as `glimmerpad --mcp`, driven as an agent drives it) beside `ffmpeg -f
//              x11grab` recording the same area at the same size, rate, preset and bit rate at the
//              same moment, on a busy desktop: two busy programs per usable core, each in a session
//              of its own (run it under `taskset -c 0-5` for six cores). The terminal lies wholly
//              on the display and both videos must have one picture size. Frames in each file, CPU
//              of each, how long each stop took, race by race; the goals read the three races
//              together, the CPU for as many frames as the app kept; a race on the quiet machine
//              first, where both keep every frame, compares their CPU for the same work. Then the
//              app's RSS 10 s after the races and after five more recordings against its idle
//              figure, and a full-screen capture's page faults and CPU before and after the
//              recordings. Goal lines as every benchmark prints them; the exit status is
//              non-zero when one fails, or when a figure cannot be read.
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
#include "RecordingRaceSupport.h"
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
std::optional<CaptureCost> captureCost(race::AgentSession& agent, qint64 pid, const QSize& screen, int count) {
  const QByteArray arguments = QStringLiteral(R"({"x":0,"y":0,"width":%1,"height":%2})")
                                   .arg(screen.width())
                                   .arg(screen.height())
                                   .toUtf8();
  std::vector<double> wall, faults;
  // The first calls after a start or a recording make the heaps of the threads that serve them.
  for (int i = 0; i < count; ++i) agent.tool("capture_region", arguments);
  const std::optional<race::ProcessCounters> first = race::processCounters(pid);
  std::optional<race::ProcessCounters> last = first;
  for (int i = 0; i < count && last; ++i) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray reply = agent.tool("capture_region", arguments);
    if (!reply.contains("\"image\"")) return std::nullopt;
    wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    const std::optional<race::ProcessCounters> now = race::processCounters(pid);
    if (now) faults.push_back(double(now->minorFaults - last->minorFaults));
    last = now;
  }
  if (!first || !last) return std::nullopt;
  std::sort(wall.begin(), wall.end());
  std::sort(faults.begin(), faults.end());
  return CaptureCost{faults[faults.size() / 2], (last->cpuSeconds - first->cpuSeconds) * 1000.0 / count,
                     wall[wall.size() / 2]};
}

// One race: the app records the terminal as an agent asks while ffmpeg records its area.
struct RaceRound {
  race::VideoFile ours, theirs;
  std::optional<double> appCpu;
  bench::ChildFigures ffmpeg;
  double appStopSeconds = 0, ffmpegStopSeconds = 0;
  bool appAnswered = false;
  double loadDuring = 0;
  std::map<QString, double> appThreadCpu;  // seconds by thread name, over the race

  // Both videos of one picture: a picture of another size is other work.
  bool samePicture() const { return ours.width == theirs.width && ours.height == theirs.height; }
};

RaceRound raceOnce(race::AgentSession& agent, qint64 pid, const QRect& area, int fps, const QString& ffmpegPath) {
  RaceRound round;
  const int64_t bitRate = int64_t(area.width()) * area.height() * 2;
  const std::optional<race::ProcessCounters> before = race::processCounters(pid);
  const std::map<QString, double> threadsBefore = race::threadCpuSeconds(pid);
  race::FfmpegRecording peer(area, fps, bitRate, ffmpegPath);
  const QByteArray start = QByteArray(R"({"app_name":")") + race::ScrollingTerminal::kClass + "\"}";
  round.appAnswered = agent.tool("start_recording", start).contains("result");
  QThread::sleep(kRecordingSeconds);
  double average[1] = {0};
  if (getloadavg(average, 1) == 1) round.loadDuring = average[0];
  round.ffmpeg = peer.stop(&round.ffmpegStopSeconds);
  QElapsedTimer stopTimer;
  stopTimer.start();
  round.appAnswered = agent.tool("stop_recording", "{}").contains("result") && round.appAnswered;
  round.appStopSeconds = double(stopTimer.nsecsElapsed()) / 1e9;
  const std::optional<race::ProcessCounters> after = race::processCounters(pid);
  for (const auto& [name, seconds] : race::threadCpuSeconds(pid)) {
    const auto it = threadsBefore.find(name);
    round.appThreadCpu[name] = seconds - (it == threadsBefore.end() ? 0.0 : it->second);
  }
  if (before && after) round.appCpu = after->cpuSeconds - before->cpuSeconds;
  round.theirs = race::probeVideo(ffmpegPath);
  const std::optional<QString> latest = vm::StorageManager::shared().latestSessionDir();
  round.ours = race::probeVideo(QDir(latest.value_or(QString())).filePath("recording.mp4"));
  return round;
}

void printVideoRow(const char* who, const race::VideoFile& file, double cpuSeconds, double stopSeconds) {
  std::printf("    %-22s %8lld %7.2fs %8.2f %8.2f %10lld %10lld %9.0f ms %5dx%-5d %6.1f\n", who, (long long)file.frames,
              file.seconds, cpuSeconds, stopSeconds, (long long)file.longGaps, (long long)file.closeFrames,
              file.longestGapMs, file.width, file.height, file.sizeMb);
}

QString percentOf(double part, double whole) {
  return whole > 0 ? QStringLiteral("%1 %").arg(part * 100.0 / whole, 0, 'f', 0) : QStringLiteral("-");
}

// The default recording as an agent makes it in the app (video on, 30 fps) of a terminal that
// scrolls across the display, on a desktop with two busy programs per usable core, with
// `ffmpeg -f x11grab` recording the same area at the same moment, three times over: the share of
// a busy machine each program gets varies from race to race (the same code kept 70-160 % of
// ffmpeg's frames in single races), so the goals read the three together. Then the app's memory
// after the stops and after five more recordings, and what a full-screen capture costs it before
// and after the recordings.
void raceFfmpegOnABusyDesktop(const vm::PlatformDisplay& display) {
  const QSize screen = display.pixelSize;
  constexpr int kFps = 30;
  constexpr int kCaptureCalls = 15;
  constexpr int kRaces = 3;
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
  race::AgentSession agent;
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
  const std::optional<double> rssIdle = race::processRssMb(pid);
  const QString partsIdle = race::processRssParts(pid);
  // The window as the app records it: its frame in pixels. Part of it off the display would be
  // recorded by the app (a window's own pixels) and not by ffmpeg (the display's): no race.
  const QRect area = QRectF(double(window->x) * display.scaleFactor, double(window->y) * display.scaleFactor,
                            double(window->width) * display.scaleFactor, double(window->height) * display.scaleFactor)
                         .toRect();
  if (!QRect(QPoint(0, 0), screen).contains(area)) {
    goal("the scrolling terminal wholly on the display, so that both record the same pixels",
         QStringLiteral("%1x%2 at %3,%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
         QStringLiteral("within %1x%2").arg(screen.width()).arg(screen.height()), false);
    return;
  }

  // First on the quiet machine, where both keep (nearly) every frame: the CPU of the same work.
  const RaceRound quiet = raceOnce(agent, pid, area, kFps, dir.filePath("ffmpeg-quiet.mp4"));
  std::vector<RaceRound> rounds;
  size_t busyPrograms = 0;
  {
    race::BusyDesktop load;
    busyPrograms = load.programs();
    for (int i = 0; i < kRaces; ++i) {
      QThread::sleep(2);  // the load has spread over the cores; the last race's files are closed
      rounds.push_back(raceOnce(agent, pid, area, kFps, dir.filePath(QStringLiteral("ffmpeg-%1.mp4").arg(i + 1))));
    }
  }
  const std::vector<QStringList> logs = race::videoRecordingLogs();
  QThread::sleep(10);
  const std::optional<double> rssAfterRaces = race::processRssMb(pid);
  const QString partsAfterRaces = race::processRssParts(pid);
  for (int i = 0; i < 5; ++i) {
    agent.tool("start_recording", QByteArray(R"({"app_name":")") + race::ScrollingTerminal::kClass + "\"}");
    QThread::sleep(10);
    agent.tool("stop_recording", "{}");
  }
  QThread::sleep(10);
  const std::optional<double> rssAfterMore = race::processRssMb(pid);
  const std::optional<CaptureCost> captureAfter = captureCost(agent, pid, screen, kCaptureCalls);
  agent.stop();

  std::printf("%d races of %d s: a %dx%d terminal scrolling a hundred lines a second at %d fps, the app recording "
              "it as an agent asks (video on), ffmpeg -f x11grab recording its area at the same moment; %zu busy "
              "programs beside (two per usable core, %d cores)\n",
              kRaces, kRecordingSeconds, area.width(), area.height(), kFps, busyPrograms, bench::usableCores());
  std::printf("  %-24s %8s %8s %8s %8s %10s %10s %12s %11s %6s\n", "", "frames", "length", "CPU s", "stop s",
              "gaps>50ms", "apart<17ms", "longest gap", "picture", "MB");
  int64_t ourFrames = 0, theirFrames = 0;
  double ourCpu = 0, theirCpu = 0, longestAppStop = 0;
  bool answered = true, allRead = true;
  bool samePictures = quiet.samePicture();
  QStringList perRace;
  std::map<QString, double> threadCpu;
  std::printf("  the same race on the quiet machine first, load average %.1f:\n", quiet.loadDuring);
  printVideoRow("Glimmerpad (the app)", quiet.ours, quiet.appCpu.value_or(-1), quiet.appStopSeconds);
  printVideoRow(quiet.ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg (failed)", quiet.theirs, quiet.ffmpeg.cpuMs / 1000,
                quiet.ffmpegStopSeconds);
  for (size_t i = 0; i < rounds.size(); ++i) {
    const RaceRound& round = rounds[i];
    std::printf("  race %zu, load average %.1f: the app kept %s of ffmpeg's frames at %s of its CPU\n", i + 1,
                round.loadDuring, qPrintable(percentOf(double(round.ours.frames), double(round.theirs.frames))),
                qPrintable(percentOf(round.appCpu.value_or(0), round.ffmpeg.cpuMs / 1000)));
    printVideoRow("Glimmerpad (the app)", round.ours, round.appCpu.value_or(-1), round.appStopSeconds);
    printVideoRow(round.ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg (failed)", round.theirs, round.ffmpeg.cpuMs / 1000,
                  round.ffmpegStopSeconds);
    ourFrames += round.ours.frames;
    theirFrames += round.theirs.frames;
    ourCpu += round.appCpu.value_or(0);
    theirCpu += round.ffmpeg.cpuMs / 1000;
    longestAppStop = std::max(longestAppStop, round.appStopSeconds);
    answered = answered && round.appAnswered;
    allRead = allRead && round.ffmpeg.ok && round.appCpu && round.theirs.frames > 0;
    samePictures = samePictures && round.samePicture();
    perRace << percentOf(double(round.ours.frames), double(round.theirs.frames));
    for (const auto& [name, seconds] : round.appThreadCpu) threadCpu[name] += seconds;
  }
  std::printf("alike: the same area at the same moment, 30 fps, libx264 veryfast at the same bit rate, yuv420p, no "
              "B-frames, a key frame every 2 s at most, x264's own thread count, only frames actually captured (ffmpeg "
              "with -fps_mode passthrough), each in a session of its own\n");
  std::printf("not alike: the app grabs the window and also keeps its change timeline and keyframes; ffmpeg grabs "
              "the display's area; the app's x264 spends the "
              "bit rate per frame of the nominal 30 fps (force-cfr), ffmpeg's by the frames' own times (a frame "
              "kept among fewer gets more bits there); the app's x264 keeps no macroblock tree (mbtree=0)\n");
  std::printf("the app's CPU in the races by thread:");
  for (const auto& [name, seconds] : threadCpu)
    if (seconds >= 0.05) std::printf(" %s %.1f s;", qPrintable(name), seconds);
  std::printf("\n");
  // The log's first recording is the quiet race's.
  for (size_t i = 1; i < logs.size() && i <= rounds.size(); ++i) {
    std::printf("the app's log of race %zu:\n", i);
    for (const QString& line : logs[i]) std::printf("  %s\n", qPrintable(line));
  }
  std::printf("  app RSS idle: %s; 10 s after the races: %s\n", qPrintable(partsIdle), qPrintable(partsAfterRaces));
  if (captureBefore && captureAfter)
    std::printf("  a full-screen capture_region (median page faults and time, mean CPU, of %d calls): before the "
                "recordings %.0f page faults, %.1f ms CPU, %.1f ms; after them %.0f page faults, %.1f ms CPU, %.1f ms\n",
                kCaptureCalls, captureBefore->faults, captureBefore->cpuMs, captureBefore->wallMs, captureAfter->faults,
                captureAfter->cpuMs, captureAfter->wallMs);

  goal("the app answered start_recording and stop_recording", answered ? "yes" : "no", "yes", answered);
  goal("both videos of one picture size", samePictures ? "yes" : "no", "yes", samePictures);
  goal(QStringLiteral("frames under load against ffmpeg's beside it, %1 races together").arg(kRaces),
       QStringLiteral("%1 vs %2 (single races %3)").arg(ourFrames).arg(theirFrames).arg(perRace.join(", ")),
       ">= 95 % of ffmpeg's", allRead && ourFrames * 100 >= theirFrames * 95);
  const bool quietRead = quiet.ffmpeg.ok && quiet.appCpu && quiet.theirs.frames > 0;
  goal("on the quiet machine: frames and CPU against ffmpeg's",
       QStringLiteral("%1 vs %2 frames, %3 s vs %4 s")
           .arg(quiet.ours.frames)
           .arg(quiet.theirs.frames)
           .arg(quiet.appCpu.value_or(0), 0, 'f', 1)
           .arg(quiet.ffmpeg.cpuMs / 1000, 0, 'f', 1),
       ">= 95 % of its frames at <= its CPU",
       quietRead && quiet.ours.frames * 100 >= quiet.theirs.frames * 95 &&
           *quiet.appCpu <= quiet.ffmpeg.cpuMs / 1000);
  // CPU for the same work: a program that keeps more frames does more work, so ffmpeg's CPU is
  // counted for as many frames as the app kept when the app kept more (at its own cost a frame;
  // more frames would each cost it a little less, as less changes between them). The totals are
  // printed beside.
  const double theirCpuForOurFrames =
      theirFrames > 0 ? theirCpu * std::max(1.0, double(ourFrames) / double(theirFrames)) : 0;
  goal(QStringLiteral("app CPU against ffmpeg's for as many frames, %1 races together").arg(kRaces),
       QStringLiteral("%1 s vs %2 s (totals %1 s and %3 s; a frame %4 and %5 ms)")
           .arg(ourCpu, 0, 'f', 1)
           .arg(theirCpuForOurFrames, 0, 'f', 1)
           .arg(theirCpu, 0, 'f', 1)
           .arg(ourFrames > 0 ? ourCpu * 1000 / double(ourFrames) : 0, 0, 'f', 1)
           .arg(theirFrames > 0 ? theirCpu * 1000 / double(theirFrames) : 0, 0, 'f', 1),
       "<= ffmpeg's", allRead && ourCpu <= theirCpuForOurFrames);
  goal("stop_recording under load, the longest of the races", QStringLiteral("%1 s").arg(longestAppStop, 0, 'f', 1),
       "< 5 s", answered && longestAppStop < 5.0);
  goal("app RSS 10 s after the races, against idle", mb(rssAfterRaces) + " vs " + mb(rssIdle), "<= idle + 50 MB",
       rssIdle && rssAfterRaces && *rssAfterRaces - *rssIdle <= 50);
  goal("app RSS 10 s after five more recordings, against idle", mb(rssAfterMore) + " vs " + mb(rssIdle),
       "<= idle + 50 MB", rssIdle && rssAfterMore && *rssAfterMore - *rssIdle <= 50);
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
