/*
 * Answers tool calls by name: the name is checked against the catalogue, looked up in a table of
 * member functions, and what the chosen function throws is turned into an error result. The
 * capture tools share one path: take the picture, make a reduced base64 copy for the reply, then
 * queue the full-size picture for background workers to write as a PNG file. The queue of pending
 * files is shared between calls and guarded by fileMutex_. Each job waits for the one queued
 * before it, and the destructor waits for those still pending.
 */
#include "agent/ToolHandler.h"
#include "agent/ToolCatalogue.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>

#include "agent/DrawingReviewOpener.h"
#include "agent/ToolArguments.h"
#include "core/AtomicFile.h"
#include "core/Base64.h"
#include "core/PngEncoder.h"
#include "core/ScreenCapture.h"
#include "core/StorageManager.h"
#include "core/TextRecognizer.h"
#include "core/VistamarkError.h"
#include "core/WindowDiscovery.h"
#include "platform/Clock.h"
#include "platform/PlatformError.h"
#include "platform/WorkerPool.h"
#include "recording/ScreenRecorder.h"

namespace vm {
namespace {

using nlohmann::json;

// Capture file names keep this much of the app_name text.
constexpr int kMaxFileNamePart = 80;

// toStdString gives UTF-8, the encoding the JSON library expects of its strings.
json textItem(const QString& text) {
  return json{{"type", "text"}, {"text", text.toStdString()}};
}

// The string is taken by value and moved on, since an encoded picture can be large.
json imageItem(std::string base64) {
  return json{{"type", "image"}, {"data", std::move(base64)}, {"mimeType", "image/png"}};
}

// The stamp resolves to one second, so captures with equal name parts within that second share a
// file name.
QString timeStamp() {
  return Clock::shared()->now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

using ReplyImage = ToolHandler::ReplyImage;

// The copy an agent receives: reduced from the image so that the longer side is at most 1024
// pixels, encoded once, as base64 with its size.
ReplyImage replyImage(const QImage& image) {
  const QImage reduced = ScreenCapture::resizeForLLM(image, ToolHandler::kReplyImageMaxDimension);
  // The size comes from the reduced picture, because agents measure their coordinates in the image
  // they receive.
  return {toBase64(ScreenCapture::encodePng(reduced)), reduced.width(), reduced.height()};
}

}  // namespace

// The full-size file and the reduced reply do not depend on each other. The agent waits for the
// reply, so it is made first with every core; the file is encoded and written behind it, while
// the reply travels.
ToolHandler::ReplyImage ToolHandler::replyWhileWritingFile(const QString& appNamePart,
                                                           const QString& suffix,
                                                           const QImage& image) {
  ReplyImage reply = replyImage(image);
  // This can block while too many pictures wait for their files, so in a burst the finished reply
  // is held back here.
  writeCaptureFile(appNamePart, suffix, image);
  return reply;
}

namespace {

// A figure as a 64-bit integer, held at the ends of the range: converting a double beyond them
// is undefined and in practice gives the most negative number.
int64_t saturatedInt64(double value) {
  // NaN compares false with both limits below and would otherwise reach the cast.
  if (std::isnan(value)) return 0;
  // The literal is 2^63, which a double holds exactly. The largest int64_t, 2^63 - 1, has no exact
  // double, so the test is "at or above 2^63" instead of "above the maximum".
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(value);
}

QString sizeText(int64_t w, int64_t h) { return QStringLiteral("%1×%2").arg(w).arg(h); }

// Without recognized text the input comes back unchanged, so callers need no branch of their own.
QString withRecognizedText(QString text, const std::optional<QString>& recognized) {
  if (recognized) text += QStringLiteral("\n\nRecognized text:\n") + *recognized;
  return text;
}

// The tools in dispatch order.
struct ToolEntry {
  const char* name;
  // A pointer to a member function needs an object to be called on; handleToolCall supplies it
  // with this->*.
  json (ToolHandler::*handler)(const ToolArguments&);
};

}  // namespace

// The captures path is fetched once and kept, so later files go to the same folder for the life of
// the handler. A null recorder is replaced here, so recorder_ is set in either case.
ToolHandler::ToolHandler(StorageManager& storage, std::shared_ptr<ScreenRecorder> recorder,
                         std::shared_ptr<DrawingReviewOpener> reviewOpener)
    : storage_(storage),
      recorder_(recorder ? std::move(recorder) : std::make_shared<ScreenRecorder>(storage)),
      reviewOpener_(std::move(reviewOpener)),
      captureDir_(storage.capturesDir()),
      fileWorkers_(std::make_unique<WorkerPool>(kCaptureFileThreads, WorkerPool::Priority::background)) {
  storage_.ensureDirectories();
}

// ---- results ----

json ToolHandler::toolResult(const QString& text) { return json{{"content", {textItem(text)}}}; }

// The "Error: " prefix is added here, so messages passed in should not carry one.
json ToolHandler::toolError(const QString& message) {
  return json{{"content", {textItem(QStringLiteral("Error: ") + message)}}, {"isError", true}};
}

// The inner braces list objects, not key and value pairs, so the JSON library builds an array from
// them: first the text, then the image.
json ToolHandler::toolResultWithImage(std::string base64, const QString& text) {
  return json{{"content", {textItem(text), imageItem(std::move(base64))}}};
}

std::optional<QString> ToolHandler::recognizedTextIfRequested(const json& arguments,
                                                              const QImage& image) {
  ToolArguments args(arguments);
  if (args.empty() || args.boolean("ocr") != true) return std::nullopt;
  if (image.isNull()) return std::nullopt;
  QString text = TextRecognizer::recognizeJoined(image);
  // An empty text counts as none; otherwise withRecognizedText would add a heading with nothing
  // below it.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// ---- dispatch ----

json ToolHandler::handleToolCall(const std::string& name, const json& arguments) {
  // Which tools exist is the catalogue's to say; this table binds those built so far.
  static const ToolEntry kTools[] = {
      {"list_windows", &ToolHandler::handleListWindows},
      {"activate_window", &ToolHandler::handleActivateWindow},
      {"capture_window", &ToolHandler::handleCaptureWindow},
      {"capture_window_region", &ToolHandler::handleCaptureWindowRegion},
      {"capture_region", &ToolHandler::handleCaptureRegion},
      {"capture_annotated", &ToolHandler::handleCaptureAnnotated},
      {"capture_diff", &ToolHandler::handleCaptureDiff},
      {"start_recording", &ToolHandler::handleStartRecording},
      {"stop_recording", &ToolHandler::handleStopRecording},
      {"poll_recording", &ToolHandler::handlePollRecording},
      {"read_frame", &ToolHandler::handleReadFrame},
      {"get_annotations", &ToolHandler::handleGetAnnotations},
      {"annotate_understanding", &ToolHandler::handleAnnotateUnderstanding},
      {"get_annotation_feedback", &ToolHandler::handleGetAnnotationFeedback},
  };
  const QString toolName = QString::fromStdString(name);
  const auto catalogued = ToolCatalogue::toolNames();
  // The catalogue decides first: a table row whose name is not catalogued is still refused as
  // unknown. A catalogued name without a row passes this test and ends at the last return.
  if (std::find(catalogued.begin(), catalogued.end(), name) == catalogued.end())
    return toolError(QStringLiteral("Unknown tool: ") + toolName);
  for (const ToolEntry& tool : kTools) {
    if (name != tool.name) continue;
    try {
      // ToolArguments is built inside the try block, so an exception from reading the arguments
      // also becomes an error result.
      return (this->*tool.handler)(ToolArguments(arguments));
    } catch (const VistamarkError& error) {
      // Catch clauses are tried from top to bottom; the specific error types come before
      // std::exception so that their own message text is used.
      return toolError(error.description());
    } catch (const PlatformError& error) {
      return toolError(error.message());
    } catch (const std::exception& error) {
      return toolError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
      return toolError(QStringLiteral("The tool failed for an unknown reason."));
    }
  }
  return toolError(toolName + QStringLiteral(" is not available in this build"));
}

// ---- common steps ----

std::vector<WindowInfo> ToolHandler::findWindows(const QString& appName) {
  return WindowDiscovery::findWindows(appName);
}

WindowInfo ToolHandler::findTargetWindow(const QString& appName) {
  std::vector<WindowInfo> windows = findWindows(appName);
  if (windows.empty()) {
    throw VistamarkError::invalidArguments(QStringLiteral("No window found for '") + appName +
                                           QStringLiteral("'"));
  }
  // If several windows match, the first in the order of the listing is taken and the rest are
  // ignored.
  return windows.front();
}

CapturedImage ToolHandler::captureWindowOf(const WindowInfo& window) {
  // The frame comes from the listing that found the window: the capture lists nothing again.
  return ScreenCapture::captureWindow(
      window.windowId,
      QRectF(double(window.x), double(window.y), double(window.width), double(window.height)),
      false);
}

// Replaces one UTF-16 unit at a time, so "Foo/Bar: 1" becomes "Foo_Bar_ 1" and a character stored
// as a surrogate pair becomes two underscores. The length limit counts the same units.
QString ToolHandler::safeFileNamePart(const QString& appName) {
  QString part;
  for (QChar c : appName) {
    if (part.size() >= kMaxFileNamePart) break;
    const bool safe = (c.isLetterOrNumber() && !c.isSurrogate()) || c == u'-' || c == u'_' ||
                      c == u'.' || c == u' ';
    part += safe ? c : QChar(u'_');
  }
  return part;
}

// Runs on the caller's thread until the job is posted. The lock is held to the end, including the
// waits for room, so simultaneous captures take turns and the queue has one clear order. The job
// keeps its own QImage, which shares the pixels instead of copying them.
void ToolHandler::writeCaptureFile(const QString& appNamePart, const QString& suffix,
                                   const QImage& image) {
  QString name = timeStamp();
  // Null and empty differ here: handleCaptureRegion passes a null name and gets only stamp and
  // suffix, while an empty app name still adds the dash.
  if (!appNamePart.isNull()) name += QStringLiteral("-") + safeFileNamePart(appNamePart);
  name += suffix + QStringLiteral(".png");
  const QString path = captureDir_ + QStringLiteral("/") + name;
  std::lock_guard lock(fileMutex_);
  // Pictures waiting for their files stay within a budget: a burst of captures, or one huge
  // capture, waits for the files before it instead of piling up images.
  const qsizetype bytes = image.sizeInBytes();
  // A wait of zero seconds only polls. Finished entries go first so that their bytes no longer
  // count against the budget.
  std::erase_if(pendingFiles_, [](const PendingFile& f) {
    return f.written.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  qsizetype waiting = 0;
  for (const PendingFile& f : pendingFiles_) waiting += f.bytes;
  // A 3840x2160 picture at 4 bytes per pixel takes 33,177,600 bytes. Two fit into the 67,108,864
  // allowed; a third waits for the oldest. A picture larger than the whole budget waits until the
  // queue is empty and is then accepted.
  while (!pendingFiles_.empty() && waiting + bytes > kPendingFileBytes) {
    pendingFiles_.front().written.wait();
    waiting -= pendingFiles_.front().bytes;
    pendingFiles_.erase(pendingFiles_.begin());
  }
  // Files are put in place in the order of the calls: a later capture of the same name (same
  // second) is the one that stays.
  std::shared_future<void> previous =
      pendingFiles_.empty() ? std::shared_future<void>() : pendingFiles_.back().written;
  // The reply is made by then; the next call's reply must not wait behind this file, so it is
  // encoded by the background workers.
  auto write = [path, image, previous, workers = fileWorkers_.get()] {
    // Best effort: the reply is the same whether or not the file could be written.
    const QByteArray png = encodePngFast(image, workers);
    // Encoding is done by now, so jobs can encode side by side while their writes keep the order
    // of the calls. The first job has no predecessor, and waiting on an invalid future is
    // undefined. wait() is used because get() would rethrow an exception stored by the earlier
    // job.
    if (previous.valid()) previous.wait();
    if (!png.isEmpty()) writeFileAtomically(path, png);
  };
  // The entry is added under the same lock that read back() above; otherwise two calls could chain
  // to the same predecessor.
  pendingFiles_.push_back({fileWorkers_->post(std::move(write)), bytes});
}

// Copies the futures under the lock and waits without it, so new captures can be queued meanwhile.
// Files queued after the copy are not waited for.
void ToolHandler::waitForCaptureFiles() const {
  std::vector<PendingFile> pending;
  {
    std::lock_guard lock(fileMutex_);
    pending = pendingFiles_;
  }
  for (const PendingFile& f : pending) f.written.wait();
}

// The jobs use the worker pool through a raw pointer, so they must finish before the members are
// destroyed.
ToolHandler::~ToolHandler() { waitForCaptureFiles(); }

// ---- window tools ----

json ToolHandler::handleListWindows(const ToolArguments&) {
  // ordered_json keeps keys in insertion order, where plain json would sort them.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const WindowInfo& window : WindowDiscovery::listWindows()) list.push_back(window.toJson());
  // With the replace handler, invalid UTF-8, for instance in a window title, becomes a replacement
  // character instead of making dump throw.
  std::string text = list.dump(-1, ' ', false, json::error_handler_t::replace);
  return toolResult(QString::fromStdString(text));
}

json ToolHandler::handleActivateWindow(const ToolArguments& args) {
  std::optional<QString> appName = args.string("app_name");
  if (!appName) return toolError(QStringLiteral("app_name is required"));
  ActivateResult result = WindowDiscovery::activateWindow(*appName);
  // A failed activation arrives as a value, not as an exception, so it is turned into the error
  // result here.
  return result.success ? toolResult(result.message) : toolError(result.message);
}

json ToolHandler::handleCaptureWindow(const ToolArguments& args) {
  std::optional<QString> appName = args.string("app_name");
  if (!appName) throw VistamarkError::invalidArguments(QStringLiteral("app_name is required"));

  // findTargetWindow is not used because a miss here also names the applications that do have
  // windows, which costs a second listing only in that case.
  std::vector<WindowInfo> windows = findWindows(*appName);
  if (windows.empty()) {
    QStringList names;
    for (const WindowInfo& window : WindowDiscovery::listWindows()) {
      // One application can own several windows; its name is listed once.
      if (!names.contains(window.appName)) names << window.appName;
    }
    std::sort(names.begin(), names.end());
    throw VistamarkError::invalidArguments(QStringLiteral("No window found for '") + *appName +
                                           QStringLiteral("'. Available: ") +
                                           names.join(QStringLiteral(", ")));
  }
  const WindowInfo& window = windows.front();
  CapturedImage capture = captureWindowOf(window);
  ReplyImage reply = replyWhileWritingFile(*appName, QString(), capture.image);

  const QString id = QString::number(window.windowId);
  QStringList lines;
  // Both texts go into a single arg call, which replaces the markers in one pass. With chained
  // calls, a "%2" inside the first text would be taken for a marker.
  lines << QStringLiteral("Captured %1 — %2.").arg(window.appName, window.windowTitle);
  lines << QStringLiteral("windowId: ") + id +
               QStringLiteral("  (pass to annotate_understanding as frame "
                              "{\"type\":\"window\",\"windowId\":") +
               id + QStringLiteral("})");
  lines << QStringLiteral("Returned image: ") + sizeText(reply.width, reply.height) +
               QStringLiteral(" px — measure any annotation coordinates in THIS image and pass "
                              "these as the frame's imageWidth/imageHeight.");
  // Points and pixels differ: a window 1500 points wide may be captured 3000 pixels wide and
  // returned 1024 pixels wide, so both sizes are stated with their units.
  lines << QStringLiteral("Native window: ") + sizeText(capture.width, capture.height) +
               QStringLiteral(" pt.");
  return toolResultWithImage(std::move(reply.base64), lines.join(u'\n'));
}

// x and y count in points from the window's top-left corner. The whole window is captured first,
// and the region is then cut out of that picture.
json ToolHandler::handleCaptureWindowRegion(const ToolArguments& args) {
  std::optional<QString> appName = args.string("app_name");
  std::optional<int64_t> x = args.integer("x"), y = args.integer("y");
  std::optional<int64_t> width = args.integer("width"), height = args.integer("height");
  if (!appName || !x || !y || !width || !height) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("app_name, x, y, width, height are all required"));
  }
  // Checked before the window is looked up, so a bad size costs no capture.
  if (*width <= 0 || *height <= 0) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("width and height must be positive (got %1x%2)").arg(*width).arg(*height));
  }

  WindowInfo window = findTargetWindow(*appName);
  CapturedImage capture = captureWindowOf(window);
  const QImage& image = capture.image;
  if (capture.width <= 0 || capture.height <= 0) {
    // No scale can be derived from a window without a size.
    throw VistamarkError::invalidArguments(QStringLiteral("the window reports no size"));
  }

  // Window points to image pixels. The crop has the requested size; what lies outside the
  // image stays transparent. Sizes are checked before the crop is allocated.
  const double sx = double(image.width()) / double(capture.width);
  const double sy = double(image.height()) / double(capture.height);
  // For a window of 800x600 points captured at 1600x1200 pixels both scales are 2, and a 100x50
  // request gives a 200x100 crop. The values stay doubles until they are checked, since a huge
  // request would not fit an int.
  const double cropW = std::floor(double(*width) * sx), cropH = std::floor(double(*height) * sy);
  if (cropW < 1 || cropH < 1 || cropW > ScreenCapture::kMaxPixelDimension ||
      cropH > ScreenCapture::kMaxPixelDimension) {
    // A rejected size can exceed 64 bits, such as a width near the int64_t maximum at scale 2, so
    // it is clamped before it is printed.
    throw VistamarkError::invalidArguments(
        QStringLiteral("region %1x%2 is outside 1 to %3 pixels per side")
            .arg(saturatedInt64(cropW))
            .arg(saturatedInt64(cropH))
            .arg(ScreenCapture::kMaxPixelDimension));
  }
  QImage crop(int(cropW), int(cropH), QImage::Format_ARGB32_Premultiplied);
  // QImage reports a failed allocation as a null image instead of throwing.
  if (crop.isNull()) throw VistamarkError::captureEncodingFailed();
  // A new QImage has uninitialized pixels; this fill is what makes the uncovered parts
  // transparent.
  crop.fill(Qt::transparent);
  // floor rounds negative positions down as well: -3 points at scale 1.5 is -4.5 and becomes -5,
  // where a plain cast would give -4.
  const double left = std::floor(double(*x) * sx), top = std::floor(double(*y) * sy);
  const double fromX = std::max(left, 0.0), fromY = std::max(top, 0.0);
  // With left 1500, cropW 200 and an image 1600 wide, the copy spans 1500 to 1600 and the right
  // half of the crop stays transparent. With left -40 it starts at image column 0 and lands at
  // crop column 40.
  const double toX = std::min(left + cropW, double(image.width()));
  const double toY = std::min(top + cropH, double(image.height()));
  // A region wholly outside the window is no error: nothing is drawn, and the transparent crop is
  // still returned and filed.
  if (fromX < toX && fromY < toY) {
    // The painter lives only in this block, so it has finished with the crop before the crop is
    // encoded.
    QPainter painter(&crop);
    // Source mode copies pixels with their alpha as they are instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(int(fromX - left), int(fromY - top)), image,
                      QRect(int(fromX), int(fromY), int(toX - fromX), int(toY - fromY)));
  }
  ReplyImage reply = replyWhileWritingFile(*appName, QStringLiteral("-region"), crop);
  // The numbers are turned into strings so that all six values fit one arg call, which leaves
  // percent signs in the window title alone.
  QString text = QStringLiteral("Captured region (%1,%2 %3x%4) of %5 - %6. Returned image: ")
                     .arg(QString::number(*x), QString::number(*y), QString::number(*width),
                          QString::number(*height), window.appName, window.windowTitle) +
                 sizeText(reply.width, reply.height) + QStringLiteral(" px.");
  // Text is recognized in the full-size crop, not in the reduced reply, where small print may be
  // lost.
  text = withRecognizedText(text, recognizedTextIfRequested(args.raw(), crop));
  return toolResultWithImage(std::move(reply.base64), text);
}

json ToolHandler::handleCaptureRegion(const ToolArguments& args) {
  std::optional<int64_t> x = args.integer("x"), y = args.integer("y");
  std::optional<int64_t> width = args.integer("width"), height = args.integer("height");
  if (!x || !y || !width || !height) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("x, y, width, height are all required as integers"));
  }
  // There is no window lookup or scaling here: the coordinates go to the capture unchanged.
  CapturedImage capture = ScreenCapture::captureRegion(*x, *y, *width, *height, false);
  ReplyImage reply =
      replyWhileWritingFile(QString(), QStringLiteral("-region"), capture.image);
  // Chaining arg is harmless here, because integers cannot introduce new markers.
  QString text = QStringLiteral("Captured region (%1,%2) %3x%4. Returned image: ")
                     .arg(*x)
                     .arg(*y)
                     .arg(*width)
                     .arg(*height) +
                 sizeText(reply.width, reply.height) + QStringLiteral(" px.");
  text = withRecognizedText(text, recognizedTextIfRequested(args.raw(), capture.image));
  return toolResultWithImage(std::move(reply.base64), text);
}

}  // namespace vm
