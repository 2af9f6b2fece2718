#pragma once
// What bench_recording reads of the app it races and of the videos: the app driven as an agent
// drives it (`glimmerpad --mcp`), its figures from /proc, its log of each recording, and the frames
// of a video file and how evenly they were taken.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "BenchSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace race {

struct VideoFile {
  int64_t frames = 0;
  double seconds = 0;
  double sizeMb = 0;
  int width = 0, height = 0;  // of the picture
  // How evenly the frames were taken, from their timestamps at 30 fps: gaps of more than one and
  // a half frames (frames missing), frames less than half a frame after the one before (taken to
  // catch up: nearly the same picture twice), the longest gap.
  int64_t longGaps = 0;
  int64_t closeFrames = 0;
  double longestGapMs = 0;
  double closestGapMs = 0;  // frames taken to catch up after a stall come this close at most
};

inline VideoFile probeVideo(const QString& path) {
  VideoFile file;
  file.sizeMb = QFileInfo(path).size() / 1e6;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return file;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      file.width = context->streams[index]->codecpar->width;
      file.height = context->streams[index]->codecpar->height;
    }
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
inline std::optional<double> processRssMb(qint64 pid) {
  const std::optional<long long> kiB =
      pid > 0 ? bench::procStatusKiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS") : std::nullopt;
  return kiB ? std::optional<double>(double(*kiB) / 1024.0) : std::nullopt;
}
// What of the resident set is the heap and what is mapped files (the libraries' code), in MB.
inline QString processRssParts(qint64 pid) {
  const QString status = QStringLiteral("/proc/%1/status").arg(pid);
  const std::optional<long long> anon = bench::procStatusKiB(status, "RssAnon"),
                                 file = bench::procStatusKiB(status, "RssFile");
  if (!anon || !file) return QStringLiteral("unreadable");
  return QStringLiteral("%1 MB anonymous, %2 MB of files").arg(double(*anon) / 1024.0, 0, 'f', 0).arg(double(*file) / 1024.0, 0, 'f', 0);
}
// CPU seconds of a process's threads by name (x264's threads carry their creator's).
inline std::map<QString, double> threadCpuSeconds(qint64 pid) {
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
inline std::optional<ProcessCounters> processCounters(qint64 pid) {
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

// What the app logged about each recording with a video, in order: its capture loop's ticks (how
// many were given up or dropped, and where the time went) and its encoder's frames.
inline std::vector<QStringList> videoRecordingLogs() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = qEnvironmentVariable("HOME") + "/.local/state";
  QFile log(state + "/glimmerpad/glimmerpad.log");
  std::vector<QStringList> recordings;
  if (!log.open(QIODevice::ReadOnly)) return recordings;
  bool withVideo = false;  // within a recording with a video writer, not one of the timeline alone
  for (const QByteArray& line : log.readAll().split('\n')) {
    if (line.contains("video writer started")) {
      withVideo = true;
      recordings.emplace_back();
    }
    if (!withVideo) continue;
    if (line.contains("capture tick(s)") || line.contains("video frames:") || line.contains("video saved") ||
        line.contains("the stop took"))
      recordings.back() << QString::fromUtf8(line);
    if (line.contains("recording stopped (session")) withVideo = false;
  }
  return recordings;
}

}  // namespace race
