// GIF export of a real 30-second screen recording (the app's own recorder on a 1920 x 1080
// display with a terminal scrolling a build's output, a gradient and a block that moves five
// times a second) at 640 pixels wide and 10 frames per second: GIFExporter::exportGIF against
// ffmpeg's two-pass `fps=10,scale=640:-1,split[a][b];[a]palettegen[p];[b][p]paletteuse` and its
// changed-rectangle mode (`palettegen=stats_mode=diff`, `paletteuse=diff_mode=rectangle`, the
// like-for-like peer: it too writes only what changed) on the same file in the same run, the
// three taking turns three times (median run of each). The recording is made, and each export runs, in child processes of their own, so that an
// export's wall time and peak memory are its alone (a child counts its parent's resident memory
// until it starts its program: the parent stays small). Quality is the mean SSIM of the GIF's
// frames against the recording's frames at the same size and times (ffmpeg's ssim filter).
// Goals: a file no larger than either of ffmpeg's, an SSIM at least as good as either's, faster
// than ffmpeg and a peak memory below ffmpeg's. The exports are deterministic: on one recording
// each goal passes or fails the same way every time. `--keep FILE` keeps the recording, `--source FILE` exports that one instead.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "MediaBenchSupport.h"
#include "core/StorageManager.h"
#include "platform/DisplayProvider.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/GIFExporter.h"
#include "recording/media/Mp4VideoOutput.h"

namespace {

constexpr int kSeconds = 30;
constexpr int kRaces = 3;

// The run with the median wall time; a failed run makes the whole failed.
bench::ChildFigures medianRun(std::vector<bench::ChildFigures> runs) {
  for (const auto& run : runs)
    if (!run.ok) return run;
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.wallMs < b.wallMs; });
  return runs[runs.size() / 2];
}

// A child: records the whole first display for `seconds` into `dir`/recording.mp4.
int record(int argc, char** argv, const QString& dir, int seconds) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  bench::useHomeOfItsOwn(home);
  QGuiApplication app(argc, argv);
  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) return 1;
  vm::ScreenRecorder recorder(vm::StorageManager::shared(), nullptr,
                              std::make_shared<vm::Mp4VideoOutput>(nullptr, nullptr));
  recorder.startRecording(vm::RecordingTarget::fullScreen(displays.front().id), 1000, "mcp");
  const QString session = recorder.currentSessionDir().value_or(QString());
  QThread::sleep(seconds);
  recorder.stopRecording();
  return QFile::rename(QDir(session).filePath("recording.mp4"), QDir(dir).filePath("recording.mp4")) ? 0 : 1;
}

// Mean SSIM (all channels) of `gif` against `mp4` sampled at 10 fps and scaled to 640 wide.
double ssimOf(const QString& mp4, const QString& gif) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-loglevel", "info", "-nostats", "-i", mp4, "-i", gif, "-lavfi",
                          "[0:v]fps=10,scale=640:-1,format=rgb24[ref];[1:v]format=rgb24[gif];[gif][ref]ssim",
                          "-f", "null", "-"});
  if (!ffmpeg.waitForFinished(600000)) return 0;
  const QString log = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
  const QRegularExpressionMatch match = QRegularExpression("All:([0-9.]+)").match(log);
  return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

double fileMb(const QString& path) { return QFileInfo(path).size() / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QString(argv[1]) == "--record") return record(argc, argv, argv[2], atoi(argv[3]));
  if (argc == 4 && QString(argv[1]) == "--export") {  // a child: one export, nothing else
    vm::GIFExporter::Options options;
    if (QString(argv[3]) == "diffusion") options.dithering = vm::GIFExporter::Dithering::errorDiffusion;
    try {
      vm::GIFExporter::exportGIF(QString::fromLocal8Bit(argv[2]), 640, 10, options);
      return 0;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  QCoreApplication app(argc, argv);
  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_gif_export: no X display\n");
    return 1;
  }
  const QSize size = displays.front().pixelSize;
  auto desktop = bench::startTestWindow({"--type", "desktop", "--pattern", "gradient", "--geometry",
                                         QString("%1x%2+0+0").arg(size.width()).arg(size.height())});
  // A terminal scrolling a build's output, ten lines a second: text that moves.
  QProcess terminal;
  terminal.start("xterm", {"-class", "ScrollTerm", "-fa", "DejaVu Sans Mono", "-fs", "9", "-geometry", "140x60+20+20",
                           "-e", "perl", "-e",
                           R"($|=1; for(my $i=0;;$i++){ printf "[%5d/9000] Building CXX object src/%s/unit_%d.cpp.o -O2 -Wall (%d warnings)\n",)"
                           R"($i,(qw(core agent recording platform))[$i%4],($i*37)%211,($i*7)%5; select(undef,undef,undef,0.1); })"});
  auto mover = bench::startTestWindow({"--title", "Mover", "--color", "#3070c0", "--moving-block", "200",
                                       "--geometry", "800x480+1000+520"});
  if (!desktop || !mover || !terminal.waitForStarted(5000)) {
    std::fprintf(stderr, "bench_gif_export: the test windows did not start\n");
    return 1;
  }
  QTemporaryDir dir;
  const QString mp4 = QDir(dir.path()).filePath("recording.mp4");
  // `--source FILE`: export that recording instead of making one (to compare settings quickly).
  const int source = app.arguments().indexOf("--source");
  if (source > 0 && source + 1 < app.arguments().size()) {
    QFile::copy(app.arguments()[source + 1], mp4);
  } else if (!bench::runChild(QCoreApplication::applicationFilePath(), {"--record", dir.path(), QString::number(kSeconds)}).ok) {
    std::printf("could not record the screen\n");
    return 1;
  }
  for (QProcess* process : {desktop.get(), mover.get(), &terminal}) {
    process->terminate();
    process->waitForFinished(3000);
  }
  // `--keep FILE`: keep a copy of the recording.
  const int keep = app.arguments().indexOf("--keep");
  if (keep > 0 && keep + 1 < app.arguments().size()) QFile::copy(mp4, app.arguments()[keep + 1]);

  struct Row {
    QString name;
    bench::ChildFigures figures;
    QString gif;
    double ssim = 0;
  };
  // Ours and palettegen take turns, kRaces times each, so that both meet the same load; each row
  // keeps its median run. The other two rows run once, for reference.
  const QString self = QCoreApplication::applicationFilePath();
  const QStringList paletteArguments{"-y", "-loglevel", "error", "-i", mp4, "-vf",
                                     "fps=10,scale=640:-1,split[a][b];[a]palettegen[p];[b][p]paletteuse",
                                     QDir(dir.path()).filePath("ffmpeg-palette.gif")};
  const QStringList rectangleArguments{
      "-y", "-loglevel", "error", "-i", mp4, "-vf",
      "fps=10,scale=640:-1,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle",
      QDir(dir.path()).filePath("ffmpeg-rectangle.gif")};
  std::vector<bench::ChildFigures> oursRuns, paletteRuns, rectangleRuns;
  for (int race = 0; race < kRaces; ++race) {
    oursRuns.push_back(bench::runChild(self, {"--export", dir.path(), "none"}));
    paletteRuns.push_back(bench::runChild("ffmpeg", paletteArguments));
    rectangleRuns.push_back(bench::runChild("ffmpeg", rectangleArguments));
  }
  std::vector<Row> rows;
  rows.push_back({"GIFExporter, dithering: none", medianRun(oursRuns), QDir(dir.path()).filePath("ours-none.gif")});
  QFile::rename(QDir(dir.path()).filePath("recording.gif"), rows.back().gif);
  rows.push_back({"ffmpeg palettegen+paletteuse", medianRun(paletteRuns), paletteArguments.last()});
  rows.push_back({"ffmpeg, changed rectangles (diff)", medianRun(rectangleRuns), rectangleArguments.last()});
  Row diffusion{"GIFExporter, dithering: diffusion (once)", {}, QDir(dir.path()).filePath("ours-diffusion.gif")};
  diffusion.figures = bench::runChild(self, {"--export", dir.path(), "diffusion"});
  QFile::rename(QDir(dir.path()).filePath("recording.gif"), diffusion.gif);
  rows.push_back(diffusion);
  Row plain{"ffmpeg fps=10,scale=640:-1 (once)", {}, QDir(dir.path()).filePath("ffmpeg-plain.gif")};
  plain.figures = bench::runChild("ffmpeg", {"-y", "-loglevel", "error", "-i", mp4, "-vf", "fps=10,scale=640:-1", plain.gif});
  rows.push_back(plain);
  for (Row& row : rows) row.ssim = ssimOf(mp4, row.gif);

  std::printf("GIF of a %d s %dx%d screen recording (%.1f MB), 640 px wide, 10 fps; median of %d runs in turn\n",
              kSeconds, size.width(), size.height(), fileMb(mp4), kRaces);
  bench::printLoad();
  std::printf("  alike: the same MP4, the same frame rate and width, each a whole process alone (taking turns)\n");
  std::printf("  not alike: paletteuse dithers (its default, sierra2_4a), ours does not; each picks its own palette\n");
  std::printf("  %-42s %9s %9s %8s %8s %7s\n", "exporter", "wall ms", "CPU ms", "peak MB", "file MB", "SSIM");
  for (const Row& row : rows)
    std::printf("  %-42s %9.0f %9.0f %8.1f %8.2f %7.4f%s\n", qPrintable(row.name), row.figures.wallMs,
                row.figures.cpuMs, row.figures.peakMb, fileMb(row.gif), row.ssim, row.figures.ok ? "" : "  (failed)");
  const Row& ours = rows[0];
  const Row& peer = rows[1];
  const Row& rectangles = rows[2];
  const bool ran = ours.figures.ok && peer.figures.ok;
  const bool ranBoth = ran && rectangles.figures.ok;
  bench::Goals goals("bench_gif_export");
  goals.check("GIF file size", bench::format("%.2f MB (palettegen %.2f MB)", fileMb(ours.gif), fileMb(peer.gif)),
              "<= palettegen's", ran && fileMb(ours.gif) <= fileMb(peer.gif));
  goals.check("GIF file size against the changed-rectangle mode",
              bench::format("%.2f MB (diff mode %.2f MB)", fileMb(ours.gif), fileMb(rectangles.gif)), "<= its",
              ranBoth && fileMb(ours.gif) <= fileMb(rectangles.gif));
  // SSIM is read to four places: a tie there is a tie.
  auto atLeast = [](double ours, double theirs) { return ours > 0 && std::round(ours * 1e4) >= std::round(theirs * 1e4); };
  goals.check("mean SSIM against the video", bench::format("%.4f (palettegen %.4f)", ours.ssim, peer.ssim),
              ">= palettegen's", ran && atLeast(ours.ssim, peer.ssim));
  goals.check("mean SSIM against the video, against the changed-rectangle mode",
              bench::format("%.4f (diff mode %.4f)", ours.ssim, rectangles.ssim), ">= its",
              ranBoth && atLeast(ours.ssim, rectangles.ssim));
  goals.check("export wall time", bench::format("%.0f ms (palettegen %.0f ms)", ours.figures.wallMs, peer.figures.wallMs),
              "<= palettegen's", ran && ours.figures.wallMs <= peer.figures.wallMs);
  goals.check("export peak RSS", bench::format("%.0f MB (palettegen %.0f MB)", ours.figures.peakMb, peer.figures.peakMb),
              "<= palettegen's", ran && ours.figures.peakMb <= peer.figures.peakMb);
  return goals.exitStatus();
}
