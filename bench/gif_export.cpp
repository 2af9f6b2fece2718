// GIF export of a 20- and a 60-second 1920 x 1080 recording at 640 pixels wide and 10 frames per
// second: GIFExporter::exportGIF against `ffmpeg -i rec.mp4 -vf fps=10,scale=640:-1 out.gif` on
// the same file in the same run. The recordings are made, and each export runs, in child
// processes of their own, so that an export's wall time and peak memory are its alone (a child
// counts its parent's resident memory until it starts its program: the parent stays small). Goal: faster than ffmpeg, and a peak memory that does not
// grow with the recording's length.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "MediaBenchSupport.h"
#include "recording/media/GIFExporter.h"

int main(int argc, char** argv) {
  if (argc == 4 && QString(argv[1]) == "--write")  // a child: one recording
    return bench::writeScreenRecording(QString::fromLocal8Bit(argv[2]), atoi(argv[3])) ? 0 : 1;
  if (argc == 3 && QString(argv[1]) == "--export") {  // a child: one export, nothing else
    try {
      vm::GIFExporter::exportGIF(QString::fromLocal8Bit(argv[2]), 640, 10);
      return 0;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  QCoreApplication app(argc, argv);
  std::printf("%-8s %-26s %10s %10s %10s %8s\n", "length", "exporter", "wall ms", "CPU ms", "peak MB",
              "frames");
  for (const int seconds : {20, 60}) {
    QTemporaryDir dir;
    if (!bench::runChild(QCoreApplication::applicationFilePath(),
                         {"--write", dir.path(), QString::number(seconds)})
             .ok) {
      std::printf("could not write the %d s recording\n", seconds);
      return 1;
    }
    const bench::ChildFigures ours =
        bench::runChild(QCoreApplication::applicationFilePath(), {"--export", dir.path()});
    const bench::ChildFigures ffmpeg =
        bench::runChild("ffmpeg", {"-y", "-loglevel", "error", "-i", QDir(dir.path()).filePath("recording.mp4"),
                                   "-vf", "fps=10,scale=640:-1", QDir(dir.path()).filePath("ffmpeg.gif")});
    std::printf("%-8s %-26s %10.0f %10.0f %10.1f %8d\n", qPrintable(QString("%1 s").arg(seconds)),
                ours.ok ? "GIFExporter" : "GIFExporter (failed)", ours.wallMs, ours.cpuMs, ours.peakMb,
                seconds * 10);
    std::printf("%-8s %-26s %10.0f %10.0f %10.1f\n", "", ffmpeg.ok ? "ffmpeg" : "ffmpeg (failed or missing)",
                ffmpeg.wallMs, ffmpeg.cpuMs, ffmpeg.peakMb);
  }
  return 0;
}
