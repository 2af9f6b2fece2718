#pragma once
// Turns a recording session's "recording.mp4" into a looping "recording.gif" next to it, small
// enough to paste into a chat: the video sampled at a fixed rate, scaled down to a maximum width,
// one fixed delay per frame. Each frame writes only where it differs from what is already shown
// (the rest transparent), with one colour table for the whole animation: the video is read once,
// the changed parts of its frames set aside in a temporary file while their colours are counted,
// then written with the table made from them. Frames are decoded and written one at a time, so
// memory stays flat however long the recording is; the GIF is written to a temporary file and
// renamed into place.
#include <QString>

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace vm {

class GIFExporter {
 public:
  struct ExportResult {
    QString gifURL;  // path of the written file
    int frameCount = 0;
    int64_t fileSizeBytes = 0;  // 0 when it cannot be read
  };

  class GIFError : public std::exception {
   public:
    enum class Case {
      noMP4Found,
      noFramesExtracted,
      invalidDuration,
      noVideoTrack,
      cannotCreateDestination,
      finalizeFailed,
    };
    explicit GIFError(Case c);
    Case errorCase() const { return case_; }
    QString errorDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

   private:
    Case case_;
    std::string what_;
  };

  // The video could not be read at all (not an MPEG-4 file, unreadable): libav's reason.
  class MediaLoadingError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The export was cancelled (the application is quitting); no file was left.
  class Cancelled : public std::runtime_error {
   public:
    Cancelled() : std::runtime_error("GIF export cancelled") {}
  };

  // On screen recordings plain nearest colours beat error diffusion in likeness to the video
  // (SSIM) and in size (bench_gif_export), so diffusion is there for comparison only.
  enum class Dithering { none, errorDiffusion };
  struct Options {
    Dithering dithering = Dithering::none;
    // Checked between frames; when it turns true the export stops with Cancelled.
    const std::atomic<bool>* cancelled = nullptr;
  };

  // Off the main thread. `fps` (1...1000) is both the sampling and the playback rate.
  // Throws GIFError, MediaLoadingError or Cancelled; the session's other files are never touched.
  static ExportResult exportGIF(const QString& sessionDir, int maxWidth, int fps, const Options& options);
  static ExportResult exportGIF(const QString& sessionDir, int maxWidth, int fps) {
    return exportGIF(sessionDir, maxWidth, fps, Options());
  }
};

}  // namespace vm
