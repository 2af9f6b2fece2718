#pragma once
// The competitors of bench_recording's race on a busy desktop: busy programs, ffmpeg recording the
// same area, and a terminal scrolling a build's output, each started in a session of its own.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QSize>
#include <QString>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "MediaBenchSupport.h"

namespace race {

// Spins until killed: one busy program of a loaded desktop.
[[noreturn]] inline void spinForever() {
  volatile uint64_t spin = 0;
  for (;;) spin = spin + 1;
}

// Starts `argv` in a session of its own, stdio on /dev/null, as a desktop starts its programs:
// the kernel's autogroup scheduling then weighs it as one program among the others.
inline pid_t startInOwnSession(const std::vector<QByteArray>& arguments) {
  std::vector<char*> argv;
  for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.constData()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Two busy programs per usable core for as long as it lives: a desktop at a load of twice its
// cores (a build, an indexer, a video call), each program a competitor of its own.
class BusyDesktop {
 public:
  BusyDesktop() {
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    for (int i = 0; i < 2 * bench::usableCores(); ++i) {
      const pid_t pid = startInOwnSession({self, "--busy"});
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyDesktop() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  size_t programs() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// ffmpeg recording a rectangle of the display, in a session of its own (as the app is), until
// asked to stop.
class FfmpegRecording {
 public:
  FfmpegRecording(const QRect& area, int fps, int64_t bitRate, const QString& path) {
    const QString input = qEnvironmentVariable("DISPLAY") + QStringLiteral("+%1,%2").arg(area.x()).arg(area.y());
    std::vector<QByteArray> arguments{"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "x11grab",
                                      "-draw_mouse", "0", "-framerate", QByteArray::number(fps), "-video_size",
                                      QStringLiteral("%1x%2").arg(area.width() & ~1).arg(area.height() & ~1).toUtf8(),
                                      "-i", input.toUtf8(), "-c:v", "libx264", "-preset", "veryfast", "-b:v",
                                      QByteArray::number(bitRate), "-bf", "0", "-g", QByteArray::number(fps * 2),
                                      "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", QFile::encodeName(path)};
    pid_ = startInOwnSession(arguments);
  }
  // Asks it to finish (SIGINT, as a person's Ctrl+C) and waits for it: its CPU time, and how long
  // the stop took.
  bench::ChildFigures stop(double* stopSeconds) {
    bench::ChildFigures figures;
    if (pid_ <= 0) return figures;
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_, SIGINT);
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, 0, &usage) != pid_) return figures;
    *stopSeconds = double(timer.nsecsElapsed()) / 1e9;
    figures.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    // ffmpeg ends a stop asked by SIGINT with 255 once it has finished its file.
    figures.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 255);
    pid_ = -1;
    return figures;
  }
  ~FfmpegRecording() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A terminal that scrolls the way a build's output does: a hundred lines a second, each a little
// different.
class ScrollingTerminal {
 public:
  static constexpr const char* kClass = "ScrollTerm";
  explicit ScrollingTerminal(const QSize& screen) {
    const QByteArray script =
        R"($|=1; my @w=qw(core agent recording platform widgets present history onboarding);)"
        R"(for(my $i=0;;$i++){ my $m=$w[$i%8]; printf "[%5d/9000] Building CXX object VistamarkCore/%s/unit_%d.cpp.o -O2 -g -Wall -Wextra (%d.%03d s)\n",)"
        R"($i,$m,($i*37)%211,$i/100,($i*7)%1000; select(undef,undef,undef,0.01); })";
    // Character cells of DejaVu Sans Mono at 8 points are 7 x 14 pixels. The window stays wholly on
    // the display, below a window manager's title bar: the app records the whole window, ffmpeg
    // the display's area, and both must see the same pixels.
    const QByteArray geometry =
        QStringLiteral("%1x%2+0+0").arg((screen.width() - 8) / 7).arg((screen.height() - 64) / 14).toUtf8();
    pid_ = startInOwnSession({"xterm", "-class", kClass, "-fa", "DejaVu Sans Mono", "-fs", "8", "-geometry",
                              geometry, "-bg", "black", "-fg", "gray90", "-e", "perl", "-e", script});
  }
  ~ScrollingTerminal() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace race
