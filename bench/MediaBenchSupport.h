#pragma once
// What the media benchmarks share: child processes measured by wall time, CPU time and peak
// memory, and screen-like recordings made with the app's own writer.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "recording/media/RecordingVideoWriter.h"

namespace bench {

// Points HOME and XDG_CONFIG_HOME at `home`, so the run has the default preferences and leaves
// the person's own alone.
inline void useHomeOfItsOwn(const QTemporaryDir& home) {
  ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))).constData(), 1);
}

struct ChildFigures {
  bool ok = false;
  double wallMs = 0;
  double cpuMs = 0;   // user + system, all threads
  double peakMb = 0;  // maximum resident set
};

// A child started by startChild, to be measured by finishChild.
struct RunningChild {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
};

// Starts `program` with `arguments` (stdio to /dev/null) and returns at once.
inline RunningChild startChild(const QString& program, const QStringList& arguments) {
  std::vector<QByteArray> storage{program.toLocal8Bit()};
  for (const QString& a : arguments) storage.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  RunningChild child{-1, std::chrono::steady_clock::now()};
  child.pid = fork();
  if (child.pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Waits for a child of startChild and measures it.
inline ChildFigures finishChild(const RunningChild& child) {
  ChildFigures figures;
  int status = 0;
  rusage usage{};
  if (child.pid < 0 || wait4(child.pid, &status, 0, &usage) != child.pid) return figures;
  figures.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - child.start).count();
  figures.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  figures.peakMb = usage.ru_maxrss / 1024.0;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

// Runs `program` with `arguments` (stdio to /dev/null) and measures it.
inline ChildFigures runChild(const QString& program, const QStringList& arguments) {
  std::vector<QByteArray> storage{program.toLocal8Bit()};
  for (const QString& a : arguments) storage.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // or the child's freopen writes our pending lines a second time
  std::fflush(stderr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ChildFigures figures;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return figures;
  figures.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  figures.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  figures.peakMb = usage.ru_maxrss / 1024.0;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

// A screen-like 1920 x 1080 picture at time `t`: a window with lines of "text" that scroll and
// a box that moves, so consecutive frames differ the way a demo recording's do.
inline void paintScreen(QImage& frame, double t) {
  frame.fill(QColor(58, 76, 110));
  QPainter p(&frame);
  p.fillRect(QRect(160, 100, 1600, 880), QColor(250, 250, 250));
  const int scroll = int(t * 40) % 40;
  for (int line = 0; line < 20; ++line) {
    const int y = 140 + line * 40 - scroll;
    for (int word = 0; word < 12; ++word)
      p.fillRect(QRect(200 + word * 120 + (line * 37 + word * 13) % 30, y, 70 + (line * word) % 40, 14),
                 QColor(40 + (line * 7) % 60, 40, 50));
  }
  p.fillRect(QRect(200 + int(t * 300) % 1300, 700, 200, 150), QColor(220, 80, 60));
}

// `seconds` of 1920 x 1080 at 30 frames per second into `dir`/recording.mp4, as fast as it goes.
inline bool writeScreenRecording(const QString& dir, int seconds) {
  vm::RecordingVideoWriter writer(nullptr, nullptr);
  writer.setVideoFps(30);
  if (!writer.startVideoWriter(1920, 1080, dir, false)) return false;
  QImage frame(1920, 1080, QImage::Format_RGB32);
  for (int i = 0; i < seconds * 30; ++i) {
    paintScreen(frame, i / 30.0);
    writer.appendVideoFrame(frame, writer.writerStartHostTimeUs() + int64_t(i) * 1000000 / 30);
  }
  return writer.stopVideoWriter().complete;
}

}  // namespace bench
