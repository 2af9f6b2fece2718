#pragma once
// Carries out the MCP tools. Every call returns a tool result object and never throws: a failed
// tool becomes the error result, which still travels as a normal JSON-RPC result.
//
// Calls block while the desktop answers (window lists, captures); callers that must not block
// run them on a worker thread. Several calls may run at once: the state kept between calls is
// the pending "before" snapshots of capture_diff, behind a mutex that is never held across a
// capture, and the recording, which the recorder keeps on its own thread.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vm {

class DrawingReviewOpener;
class ScreenRecorder;
class StorageManager;
class ToolArguments;
class WorkerPool;
struct WindowInfo;
struct CapturedImage;

class ToolHandler {
 public:
  // One labelled rectangle of capture_annotated, in window points from the window's top-left.
  struct AnnotationRegion {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    QString label;
  };

  // Longest side of every image handed to an agent.
  static constexpr int64_t kReplyImageMaxDimension = 1024;
  // Pending "before" snapshots kept at most; the oldest goes first.
  static constexpr size_t kMaxPendingDiffs = 8;

  // Lowest and highest "interval_ms" an agent may ask a recording for.
  static constexpr int64_t kMinRecordingIntervalMs = 50;
  static constexpr int64_t kMaxRecordingIntervalMs = 60000;

  // Captures go to the "captures" folder of the data root as it is now; creates the folders.
  // The recording tools drive `recorder`, the one recorder of the process (built where the
  // process is put together); the default is a recorder of this handler's own that keeps no
  // video.
  // annotate_understanding shows its drawing through `reviewOpener`; without one (no screens in
  // this process) it answers with an error and writes nothing.
  // Sessions and captures are read from and written to `storage`, which outlives the handler.
  explicit ToolHandler(StorageManager& storage, std::shared_ptr<ScreenRecorder> recorder = nullptr,
                       std::shared_ptr<DrawingReviewOpener> reviewOpener = nullptr);
  // Waits for the capture files still being written.
  ~ToolHandler();
  ToolHandler(const ToolHandler&) = delete;
  ToolHandler& operator=(const ToolHandler&) = delete;

  nlohmann::json handleToolCall(const std::string& name, const nlohmann::json& arguments);

  // The three result shapes.
  static nlohmann::json toolResult(const QString& text);
  static nlohmann::json toolError(const QString& message);
  static nlohmann::json toolResultWithImage(std::string base64, const QString& text);

  // Recognized text of the image when the arguments ask for it with "ocr": true; nothing when
  // they do not, when the image is empty or when no text is found.
  static std::optional<QString> recognizedTextIfRequested(const nlohmann::json& arguments,
                                                          const QImage& image);

  // The window image with numbered, labelled regions drawn in; a null image when it cannot be
  // drawn.
  static QImage renderAnnotations(const QImage& image,
                                      const std::vector<AnnotationRegion>& regions,
                                      int64_t windowWidth, int64_t windowHeight);

  // The capture file name part made from `app_name`: only characters that are safe in one
  // path component, never empty of meaning for the file system ("/" and control characters
  // become "_"), and bounded in length.
  static QString safeFileNamePart(const QString& appName);

  QString captureDir() const { return captureDir_; }
  // Returns once every capture file started so far is written (or has failed).
  void waitForCaptureFiles() const;
  size_t pendingDiffCount() const;

  // An image as an agent receives it: base64 PNG with its pixel size.
  struct ReplyImage {
    std::string base64;
    int64_t width = 0;
    int64_t height = 0;
  };

 private:
  struct DiffSnapshot {
    QImage reply;  // the "before" picture as the agent will receive it (already reduced)
    QDateTime timestamp;
    uint64_t sequence = 0;  // order of storing, to find the oldest
  };
  using Handler = nlohmann::json (ToolHandler::*)(const ToolArguments&);

  nlohmann::json handleListWindows(const ToolArguments&);
  nlohmann::json handleActivateWindow(const ToolArguments& args);
  nlohmann::json handleCaptureWindow(const ToolArguments& args);
  nlohmann::json handleCaptureWindowRegion(const ToolArguments& args);
  nlohmann::json handleCaptureRegion(const ToolArguments& args);
  nlohmann::json handleCaptureAnnotated(const ToolArguments& args);
  nlohmann::json handleCaptureDiff(const ToolArguments& args);
  // Recording, frame and annotation tools (session folders).
  nlohmann::json handleStartRecording(const ToolArguments& args);
  nlohmann::json handleStopRecording(const ToolArguments&);
  nlohmann::json handlePollRecording(const ToolArguments&);
  nlohmann::json handleReadFrame(const ToolArguments& args);
  nlohmann::json handleGetAnnotations(const ToolArguments& args);
  // Agent drawing and the person's review of it.
  nlohmann::json handleAnnotateUnderstanding(const ToolArguments& args);
  nlohmann::json handleGetAnnotationFeedback(const ToolArguments& args);

  static std::vector<WindowInfo> findWindows(const QString& appName);
  // Common steps of the window tools: the first window of `appName`, captured without cursor.
  static WindowInfo findTargetWindow(const QString& appName);
  static CapturedImage captureWindowOf(const WindowInfo& window);
  // Writes a full-size capture into the captures folder as PNG, on a thread of its own: the
  // reply does not wait for it. Failures are ignored.
  void writeCaptureFile(const QString& appNamePart, const QString& suffix, const QImage& image);
  // The reply copy of `image`; the image is then written as a capture file behind the reply.
  ReplyImage replyWhileWritingFile(const QString& appNamePart, const QString& suffix,
                                   const QImage& image);

  StorageManager& storage_;
  std::shared_ptr<ScreenRecorder> recorder_;
  std::shared_ptr<DrawingReviewOpener> reviewOpener_;
  QString captureDir_;
  struct PendingFile {
    std::shared_future<void> written;
    qsizetype bytes = 0;  // of the picture it holds
  };
  // Pixel bytes that may wait for their files at once (beyond that a capture waits first).
  static constexpr qsizetype kPendingFileBytes = 64 * 1024 * 1024;
  // Threads that encode the capture files, at a lower priority: a file is encoded while the next
  // reply is made, and on every core it would take them from that reply.
  static constexpr int kCaptureFileThreads = 2;
  mutable std::mutex fileMutex_;
  std::vector<PendingFile> pendingFiles_;
  std::unique_ptr<WorkerPool> fileWorkers_;
  mutable std::mutex diffMutex_;
  std::map<QString, DiffSnapshot> diffStore_;
  uint64_t diffSequence_ = 0;
};

}  // namespace vm
