// The ToolHandler tools of agent drawing: annotate_understanding puts an agent's drawing on the
// screen for the person to review and stores it as a present session; get_annotation_feedback
// reads that person's review back. Session ids from agents go through the one validator, and
// only that session's own files are read.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>
#include <QThread>

#include <functional>

#include "agent/AgentAnnotate.h"
#include "agent/AnnotationFeedback.h"
#include "agent/DrawingReviewOpener.h"
#include "agent/ToolArguments.h"
#include "agent/ToolHandler.h"
#include "agent/ToolSessionFiles.h"
#include "core/MainThreadHandOver.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"
#include "widgets/ToastWindow.h"
#include "platform/Clock.h"
#include "present/PresentSessionFiles.h"
#include "present/PresentSnapshot.h"

namespace vm {
namespace {

using nlohmann::json;

constexpr double kToastSeconds = 4.0;

json textItem(const QString& text) { return json{{"type", "text"}, {"text", text.toStdString()}}; }

// Runs `work` on the main thread, where windows live, and waits for it.
void onMainThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  runOnMainThreadAndWait(work);
}

bool strokesAreUsable(const ToolArguments& args) {
  const json* strokes = args.array("strokes");
  if (args.empty() || !strokes || strokes->empty()) return false;
  for (const json& stroke : *strokes) {
    if (!stroke.is_object()) return false;
  }
  return true;
}

// The toast shows only in a process with widgets: the app, or `--mcp` running on a display.
void showToast(const QString& name) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  postToMainThread([name] {
    ToastWindow::showRich(QStringLiteral("Agent annotated: ") + name, QStringLiteral("Review & Send feedback"),
                          QStringLiteral("scribble.variable"), kToastSeconds);
  });
}

std::string pretty(const json& payload) {
  try {
    return payload.dump(2, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception&) {
    return "{}";
  }
}

json feedbackPayload(const QString& sessionId, const QString& path, const AnnotationFeedback::Result& result) {
  json comments = json::array();
  for (const AnnotationFeedback::Comment& c : result.comments) {
    json item{{"id", c.id.toStdString()},     {"kind", c.kind.toStdString()}, {"text", c.text.toStdString()},
              {"label", c.label.toStdString()}, {"x", c.x},                    {"y", c.y}};
    if (c.displayIndex) item["displayIndex"] = *c.displayIndex;
    comments.push_back(std::move(item));
  }
  json agentStrokes = json::array();
  for (const AnnotationFeedback::AgentStroke& s : result.agentStrokes) {
    agentStrokes.push_back(json{{"id", s.id.toStdString()},
                                {"kind", s.kind.toStdString()},
                                {"label", s.label.toStdString()},
                                {"removed", s.removed}});
  }
  return json{{"sessionId", sessionId.toStdString()},
              {"status", result.status.toStdString()},
              {"path", path.toStdString()},
              {"comments", std::move(comments)},
              {"agentStrokes", std::move(agentStrokes)}};
}

}  // namespace

json ToolHandler::handleAnnotateUnderstanding(const ToolArguments& args) {
  if (!strokesAreUsable(args)) {
    return toolError(QStringLiteral("strokes array is required (each stroke: kind, frame, start, end)."));
  }
  // A drawing nobody can see is not stored: the agent learns at once that there is no screen.
  // Asked before the strokes are judged, since without a display no display or window frame
  // resolves and valid strokes would read as invalid.
  bool canOpen = false;
  if (reviewOpener_) onMainThread([&] { canOpen = reviewOpener_->canOpen(); });
  if (!canOpen) {
    return toolError(QStringLiteral(
        "No display is reachable to show the drawing for review (start Glimmerpad on a desktop session). "
        "Nothing was saved."));
  }
  const std::optional<QString> title = args.string("title");
  AgentAnnotate::Conversion conversion;
  try {
    conversion = AgentAnnotate::convert(*args.array("strokes"));
  } catch (const AgentAnnotate::InvalidNumber& error) {
    return toolError(error.text());
  }
  const std::vector<Annotation>& annotations = conversion.annotations;
  if (annotations.empty()) {
    return toolError(QStringLiteral(
        "no valid strokes. Each stroke needs a kind and a resolvable frame (window/display/region)."));
  }

  const StorageManager::SessionDirectory session = storage_.createSessionDir();
  if (!QFileInfo(session.dir).isDir()) {
    return toolError(QStringLiteral("Could not create a session folder in ") +
                     storage_.displayPath(storage_.sessionsDir()) + QStringLiteral("."));
  }
  const int64_t createdAtMs = Clock::shared()->now().toMSecsSinceEpoch();
  const QString name = AgentAnnotate::drawingName(title);
  const PresentSessionBundle bundle = AgentAnnotate::bundle(
      annotations, PresentSessionCodec::currentDisplays(), session.id, createdAtMs, title);
  const QByteArray record = bundle.encode();
  if (record.size() > SessionFile::kRecordMaxBytes) {
    // A record its own readers would refuse is not written at all.
    QDir(session.dir).removeRecursively();
    return toolError(QStringLiteral("the drawing is too large to store: its session.json would take %1 MB "
                                    "(the limit is %2 MB). Send fewer strokes. Nothing was saved.")
                         .arg(double(record.size()) / (1024 * 1024), 0, 'f', 1)
                         .arg(double(SessionFile::kRecordMaxBytes) / (1024 * 1024), 0, 'f', 1));
  }
  bool written = SessionFile::write(session.dir, PresentSessionFiles::record(), record);
  written = PresentSnapshot::writeImageFiles(annotations, session.dir) && written;
  const CaptureList cleans = PresentSnapshot::capturePerDisplayCleanNow(annotations);
  written = PresentSnapshot::writeAgentCaptureLayers(cleans, annotations, session.dir) && written;
  written = SessionFile::write(session.dir, PresentSessionFiles::manifest(),
                               AgentAnnotate::manifest(name, int64_t(annotations.size())).toUtf8()) &&
            written;
  if (!written) {
    // A folder missing its record or layers would show up in History as a broken drawing.
    QDir(session.dir).removeRecursively();
    return toolError(QStringLiteral("Could not write the drawing's files into ") +
                     storage_.displayPath(session.dir) + QStringLiteral(". Nothing was saved."));
  }
  storage_.updateLatestLink(session.dir);
  onMainThread([&] { reviewOpener_->openForReview(bundle, session.dir); });
  showToast(name);

  const json result{{"sessionId", session.id.toStdString()},
                    {"name", name.toStdString()},
                    {"path", storage_.displayPath(session.dir).toStdString()}};
  std::string resultText = "{}";
  try {
    resultText = result.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception&) {
  }
  return toolResult(QStringLiteral("Annotated the screen with %1 stroke(s) — now editable on the present/draw "
                                   "overlay for the human to review/correct. Result (JSON):\n")
                        .arg(annotations.size()) +
                    QString::fromStdString(resultText));
}

json ToolHandler::handleGetAnnotationFeedback(const ToolArguments& args) {
  std::optional<QString> sessionId = args.string("sessionId");
  if (!sessionId) sessionId = args.string("session_id");
  if (!sessionId) {
    return toolError(QStringLiteral("sessionId is required (from annotate_understanding's result)."));
  }
  // An id that is not one plain component names a folder that never exists.
  const QString dir = storage_.sessionDir(*sessionId);
  const QString path = storage_.displayPath(tool_files::joinPath(storage_.sessionsDir(), *sessionId));
  std::optional<PresentSessionBundle> bundle;
  // A link in place of a session folder, or of the record, could lead anywhere: it names no session.
  SessionFile::Read record = SessionFile::read(dir, PresentSessionFiles::record(), SessionFile::Kind::record);
  if (record.failure == SessionFile::Failure::tooLarge) {
    return toolError(SessionFile::failureText(record, PresentSessionFiles::record()) + QStringLiteral(" in session ") +
                     *sessionId + QLatin1Char('.'));
  }
  if (record) bundle = PresentSessionBundle::decode(*record);
  if (!bundle) {
    const json payload{{"sessionId", sessionId->toStdString()}, {"status", "not_found"}, {"path", path.toStdString()}};
    return toolResult(QString::fromStdString(pretty(payload)));
  }

  const QString payloadText =
      QString::fromStdString(pretty(feedbackPayload(*sessionId, path, AnnotationFeedback::feedback(*bundle))));
  const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  const QSet<QString> available(entries.begin(), entries.end());
  const std::vector<QString> names = AnnotationFeedback::selectFeedbackImages(
      available, bundle->displays, AnnotationFeedback::feedbackDisplayIndices(*bundle));
  json content = json::array({textItem(payloadText)});
  tool_files::ReplyImages budget(content);
  for (size_t i = 0; i < names.size() && i < AnnotationFeedback::kMaxImages; ++i) {
    if (SessionFile::Read png = tool_files::readImage(dir, names[i])) {
      std::optional<json> image = tool_files::reducedImageItem(*png);
      if (image && budget.fits(*image)) content.push_back(std::move(*image));
    }
  }
  return json{{"content", std::move(content)}};
}

}  // namespace vm
