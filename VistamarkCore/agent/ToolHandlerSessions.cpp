// The ToolHandler tools that work on session folders rather than fresh captures: the agent's
// recording (start, stop, poll), one frame of a session, and the latest annotate submission.
// Every file is read through SessionFile: names and ids from agents are single path components,
// only regular files lying directly in a session folder are read, each within its kind's cap, and
// `latest` leads only to a real session folder inside "sessions".
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include "agent/ToolArguments.h"
#include "agent/ToolHandler.h"
#include "agent/ToolSessionFiles.h"
#include "core/PlatformStrings.h"
#include "core/ScreenCapture.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"
#include "core/TextRecognizer.h"
#include "core/VistamarkError.h"
#include "recording/ScreenRecorder.h"

namespace vm {
namespace {

using nlohmann::json;

using tool_files::joinPath;
using tool_files::reducedImageItem;

// nlohmann's json expects UTF-8 strings, which is what toStdString() yields, so names and
// recognized text with non-ASCII characters can be serialized later.
json textItem(const QString& text) { return json{{"type", "text"}, {"text", text.toStdString()}}; }

// The session folder the `latest` link names, when it is a real one inside "sessions".
std::optional<QString> latestLinkTarget(const StorageManager& storage) {
  return SessionFile::latestSessionDir(storage.sessionsDir());
}

const QString kManifestName = QStringLiteral("SESSION.md");

// A failed read comes back as a Read that tests false and carries its reason in `failure`. The
// callers decide what that means: handleStopRecording falls back to a shorter text,
// handleGetAnnotations tells an oversized manifest from an absent one.
SessionFile::Read readManifest(const QString& dir) {
  return SessionFile::read(dir, kManifestName, SessionFile::Kind::manifest);
}

// The list is unfiltered and unsorted: folders, hidden and system entries are in it too. Callers
// pick names by prefix or suffix and sort them; whether an entry may really be read is settled
// later by SessionFile.
QStringList entryNames(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::NoSort);
}

// "--- <name> ---" and the reduced image, for every readable image among `names` in order.
// Images past the reply's size budget are left out, and a last text item says how many.
void appendImages(json& content, const QString& dir, const QStringList& names) {
  // Must be built after the caller has pushed its text, because the constructor measures what
  // `content` holds at this moment.
  tool_files::ReplyImages budget(content);
  for (const QString& name : names) {
    SessionFile::Read png = tool_files::readImage(dir, name);
    if (!png) continue;
    std::optional<json> image = reducedImageItem(*png);
    // The order of the two tests matters: an image that could not be prepared never reaches
    // fits(), so it is skipped without being counted in the left-out note. A refused image does
    // not end the loop, since a smaller one after it may still fit.
    if (!image || !budget.fits(*image)) continue;
    content.push_back(textItem(QStringLiteral("--- ") + name + QStringLiteral(" ---")));
    content.push_back(std::move(*image));
  }
  if (budget.leftOut() > 0) content.push_back(textItem(budget.leftOutNote()));
}

}  // namespace

// Checks both arguments before touching the recorder, so a refused request starts nothing. The
// reply repeats the id and the folder path because the agent needs them for later read_frame
// calls.
json ToolHandler::handleStartRecording(const ToolArguments& args) {
  std::optional<QString> appName = args.string("app_name");
  if (!appName) throw VistamarkError::invalidArguments(QStringLiteral("app_name is required"));
  const int64_t interval = args.integer("interval_ms").value_or(1000);
  // Both bounds are allowed values. A missing interval_ms has already become 1000 here and goes
  // through the same check.
  if (interval < kMinRecordingIntervalMs || interval > kMaxRecordingIntervalMs) {
    throw VistamarkError::invalidArguments(QStringLiteral("interval_ms must be between %1 and %2 (got %3)")
                                               .arg(kMinRecordingIntervalMs)
                                               .arg(kMaxRecordingIntervalMs)
                                               .arg(interval));
  }
  const QString id = recorder_->startRecording(*appName, interval, QStringLiteral("mcp"));
  QStringList lines;
  lines << QStringLiteral("Recording started for ") + *appName + QStringLiteral(".");
  lines << QStringLiteral("Session ID: ") + id;
  lines << QStringLiteral("Session path: ") + joinPath(storage_.sessionsDir(), id);
  // arg() applies to this literal alone. The app name sits in a separate line added by
  // concatenation, so a "%1" inside it is never taken for a placeholder.
  lines << QStringLiteral("Capturing at %1ms intervals. Call poll_recording to check for changes, "
                          "read_frame to inspect a frame. Call stop_recording when done.")
               .arg(interval);
  return toolResult(lines.join(QLatin1Char('\n')));
}

// Stops the recorder first and then builds the reply from its report and from the files in the
// session folder. The reply holds the manifest text followed by the start and end frames, while an
// unsaved manifest turns the whole call into an error that still names the folder.
json ToolHandler::handleStopRecording(const ToolArguments&) {
  const ScreenRecorder::Stopped stopped = recorder_->stopRecordingReport();
  const QString id = stopped.sessionId;
  const QString dir = storage_.sessionDir(id);
  // Built ahead of the branches because the error and the success text share it. With nothing
  // unsaved it is an empty shell, so the success text tests the list before adding it.
  const QString notSaved = QStringLiteral("Not saved (") + stopped.reason + QStringLiteral("): ") +
                           stopped.notSaved.join(QStringLiteral(", "));
  // Without its manifest the session is not kept as a session: no `latest`, no History entry.
  if (!stopped.manifestSaved) {
    throw VistamarkError::notSaved(QStringLiteral("Recording stopped, but the session was not saved. ") +
                                   notSaved + QStringLiteral("\nSession ID: ") + id +
                                   QStringLiteral("\nSession path: ") + dir);
  }
  json content = json::array();
  if (SessionFile::Read manifest = readManifest(dir)) {
    content.push_back(textItem(QStringLiteral("Recording stopped.\nSession ID: ") + id +
                               QStringLiteral("\nSession path: ") + dir +
                               (stopped.notSaved.isEmpty() ? QString() : QLatin1Char('\n') + notSaved) +
                               QStringLiteral("\n\n") + QString::fromUtf8(*manifest)));
  } else {
    // Reached when the recorder reported the manifest as saved but it cannot be read back, for
    // example because it is over its cap. The recording did stop, so this stays a normal reply,
    // and the frames below are still added.
    content.push_back(textItem(QStringLiteral("Recording stopped. Session ID: ") + id +
                               QStringLiteral("\nSession path: ") + dir));
  }
  QStringList frames;
  // The words may stand anywhere in the name and are matched with case. Other frames are not sent
  // here; an agent fetches them one by one through handleReadFrame.
  for (const QString& name : entryNames(dir)) {
    if (name.endsWith(QLatin1String(".png")) &&
        (name.contains(QLatin1String("start")) || name.contains(QLatin1String("end")))) {
      frames << name;
    }
  }
  // entryNames() gives no order, so without this the frames could arrive differently from call to
  // call.
  frames.sort();
  appendImages(content, dir, frames);
  return json{{"content", content}};
}

// Gives one of three answers: new events, a running recording without news, or no recording.
// Events are tested first, so those a poll returns are delivered even if the recording has ended
// by then.
json ToolHandler::handlePollRecording(const ToolArguments&) {
  const ScreenRecorder::Poll poll = recorder_->pollTimeline();
  // Writes that fail while the recording runs (a full disk) are said as soon as they do.
  const QString notSaved = poll.notSaved.isEmpty()
                               ? QString()
                               : QStringLiteral("\nNot saved so far (") + poll.notSavedReason + QStringLiteral("): ") +
                                     poll.notSaved.join(QStringLiteral(", "));
  if (!poll.events.isEmpty()) {
    QString text = QStringLiteral("Session: ") + poll.sessionId + QStringLiteral("\nNew events (%1):\n")
                                                                      .arg(poll.events.size());
    for (const QString& event : poll.events) text += QStringLiteral("  ") + event + QLatin1Char('\n');
    // mid(1) drops the leading newline of `notSaved`, since the event loop has already ended its
    // last line with one.
    if (!notSaved.isEmpty()) text += notSaved.mid(1) + QLatin1Char('\n');
    return toolResult(text);
  }
  // Read after the poll: a recording that stopped in between reads as not recording.
  if (recorder_->isRecording()) {
    return toolResult(QStringLiteral("No new events since last poll. Recording is active (session: ") +
                      poll.sessionId + QStringLiteral(").") + notSaved);
  }
  return toolResult(QStringLiteral("Not recording. Call start_recording first."));
}

// An explicit session_id wins over `latest`. The folder is settled before `frame` is looked at, so
// a call lacking both is told about the session first.
json ToolHandler::handleReadFrame(const ToolArguments& args) {
  QString dir;
  if (std::optional<QString> sessionId = args.string("session_id")) {
    // An id that is not one plain component names a folder that never exists.
    dir = storage_.sessionDir(*sessionId);
  } else if (std::optional<QString> latest = latestLinkTarget(storage_)) {
    dir = *latest;
  } else {
    throw VistamarkError::invalidArguments(QStringLiteral("No latest session. Provide session_id."));
  }
  std::optional<QString> frame = args.string("frame");
  if (!frame) throw VistamarkError::invalidArguments(QStringLiteral("frame parameter is required"));
  SessionFile::Read png = tool_files::readImage(dir, *frame);
  // Tested before the general failure so that an oversized file gets its own explanation instead
  // of "Frame not found". A name without a .png ending does end up as "not found", because
  // readImage() refuses it unread.
  if (png.failure == SessionFile::Failure::tooLarge)
    throw VistamarkError::invalidArguments(SessionFile::failureText(png, *frame) + QLatin1Char('.'));
  if (!png) throw VistamarkError::invalidArguments(QStringLiteral("Frame not found: ") + *frame);
  std::optional<json> image = reducedImageItem(*png);
  if (!image) {
    throw VistamarkError::invalidArguments(*frame + QStringLiteral(" is too large to send and is not a picture "
                                                                  "that can be reduced."));
  }
  json content = json::array();
  // The last component of the folder path is the session's id, so the agent learns which session
  // it got even when `latest` chose it.
  content.push_back(textItem(QStringLiteral("Frame: ") + *frame + QStringLiteral(" from session ") +
                             QFileInfo(dir).fileName()));
  // A single image needs no ReplyImages count: a file sent unchanged has at most 8 MiB, about 10.7
  // MiB as base64, far below the 48 MiB limit.
  content.push_back(std::move(*image));
  return json{{"content", content}};
}

// Works on the latest session only. Having no session or no manifest is an ordinary answer with a
// hint, not an exception, while an oversized manifest is reported as a tool error.
json ToolHandler::handleGetAnnotations(const ToolArguments& args) {
  const bool ocr = args.boolean("ocr").value_or(false);
  std::optional<QString> dir = latestLinkTarget(storage_);
  if (!dir) {
    return toolResult(QStringLiteral("No annotations found. Use ") + PlatformStrings::globalHotkeyCombination(QStringLiteral("P")) +
                      QStringLiteral(" to place markers on screen, then submit."));
  }
  SessionFile::Read manifest = readManifest(*dir);
  if (manifest.failure == SessionFile::Failure::tooLarge)
    return toolError(QStringLiteral("The latest session's ") + SessionFile::failureText(manifest, kManifestName) +
                     QLatin1Char('.'));
  if (!manifest) return toolResult(QStringLiteral("No SESSION.md found in latest session."));

  json content = json::array();
  content.push_back(textItem(QStringLiteral("Session path: ") + *dir + QStringLiteral("\n\n") +
                             QString::fromUtf8(*manifest)));
  QStringList regions;
  for (const QString& name : entryNames(*dir)) {
    if (name.startsWith(QLatin1String("region-")) && name.endsWith(QLatin1String(".png"))) regions << name;
  }
  regions.sort();
  // Created after the manifest text is in `content`, so a long manifest leaves less room for
  // region images.
  tool_files::ReplyImages budget(content);
  for (const QString& name : regions) {
    SessionFile::Read png = tool_files::readImage(*dir, name);
    if (!png) continue;
    std::optional<json> image = reducedImageItem(*png);
    if (!image || !budget.fits(*image)) continue;
    QString label = QStringLiteral("--- ") + name + QStringLiteral(" ---");
    // Recognition runs only for images that passed the budget, which spares the work for those
    // left out. It reads the file's own picture, not the reduced copy, so small text keeps its
    // full resolution. If decoding fails or no text is found, the image still goes out with its
    // plain label.
    if (ocr) {
      const QImage picture = SessionFile::decodeImage(*png).value_or(QImage());
      const QString text = picture.isNull() ? QString() : TextRecognizer::recognizeJoined(picture);
      if (!text.isEmpty()) label += QStringLiteral("\nRecognized text:\n") + text;
    }
    content.push_back(textItem(label));
    content.push_back(std::move(*image));
  }
  if (budget.leftOut() > 0) content.push_back(textItem(budget.leftOutNote()));
  return json{{"content", content}};
}

}  // namespace vm
