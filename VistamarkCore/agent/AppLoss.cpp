/*
 * Works on JSON-RPC lines and session folders to explain what became of a lost application and its
 * recording. While replies are relayed, RecordingTracker::observe() remembers the id of a running
 * recording. After a loss, lostRecording() weighs that id against what is on disk, and noteText()
 * or recordingText() puts the finding into words. withNote() and withLostRecording() edit those
 * words into a reply, or return nothing when it has no fitting place, so the caller can pass the
 * original on. The tracker's session id is the one state kept between calls.
 */
#include "agent/AppLoss.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "agent/MCPServer.h"
#include "core/SessionFile.h"
#include "platform/FileLocks.h"
#include "recording/RecordingManifest.h"
#include "recording/ScreenRecorder.h"

namespace vm::AppLoss {

using nlohmann::json;

std::string toolCalled(const std::string& request) {
  // A cheap filter before parsing. The substring may also occur in an argument, so a match proves
  // nothing yet; the parsed method and name decide.
  if (request.find("_recording") == std::string::npos) return {};
  // The last argument turns parse exceptions off: malformed text gives a discarded value, which
  // fails the is_object() test below and ends as an empty name.
  const json message = json::parse(request, nullptr, false);
  if (!message.is_object() || message.value("method", json()) != "tools/call") return {};
  const json params = message.value("params", json::object());
  return params.is_object() && params.contains("name") && params["name"].is_string() ? params["name"].get<std::string>()
                                                                                        : std::string();
}

namespace {

// The first text of a tool's result (also of a failed one's when `errorsToo`).
std::optional<QString> firstText(const json& message, bool errorsToo = false) {
  if (!message.is_object() || !message.contains("result")) return std::nullopt;
  const json& result = message["result"];
  if (!result.is_object() || (!errorsToo && result.value("isError", false))) return std::nullopt;
  const json content = result.value("content", json::array());
  // Only the first content item counts. A caller that gets a text back may therefore rely on
  // `content` being a non-empty array, as withLostRecording() does.
  if (!content.is_array() || content.empty() || !content[0].is_object()) return std::nullopt;
  const json text = content[0].value("text", json());
  return text.is_string() ? std::optional<QString>(QString::fromStdString(text.get<std::string>())) : std::nullopt;
}
std::optional<QString> firstText(const std::string& reply) { return firstText(json::parse(reply, nullptr, false)); }

// A manifest the next start wrote for an interrupted recording says so in its facts.
bool wasRecovered(const QString& dir) {
  const std::optional<QString> manifest =
      SessionFile::readText(dir, QStringLiteral("SESSION.md"), SessionFile::Kind::manifest);
  // The newline in front ties the label to the start of a line, so the same words in the middle of
  // a line do not count as a recovery.
  return manifest && manifest->contains(QStringLiteral("\n") + QString::fromLatin1(RecordingManifest::kInterruptedLabel));
}

// The value after `label` on its line.
std::optional<QString> valueAfter(const QString& text, const QString& label) {
  const qsizetype at = text.indexOf(label);
  if (at < 0) return std::nullopt;
  const qsizetype start = at + label.size();
  // The value ends at a line break or a closing bracket, whichever comes first: "(session: ab12)"
  // with the label "(session: " gives ab12. With neither, the length -1 takes the rest of the
  // text.
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\n)]")), start);
  const QString value = text.mid(start, end < 0 ? -1 : end - start).trimmed();
  return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

}  // namespace

void RecordingTracker::observe(const std::string& request, const std::string& reply) {
  const std::string tool = toolCalled(request);
  if (tool.empty()) return;
  // A stop request clears the id before the reply is looked at, so even a failed stop ends the
  // tracking.
  if (tool == "stop_recording") {
    sessionId_.reset();
    return;
  }
  const std::optional<QString> text = firstText(reply);
  // An error result or a reply without text says nothing about the recording, so the remembered id
  // stays as it was.
  if (!text) return;
  if (tool == "start_recording") {
    if (auto id = valueAfter(*text, QStringLiteral("Session ID: "))) sessionId_ = id;
  } else if (tool == "poll_recording") {
    // The idle answer is tested first, so an id mentioned later in such a text is not taken for a
    // running recording. The two labels differ in the case of their S, and the search is
    // case-sensitive, so "Session: " does not match inside "(session: ".
    if (text->startsWith(QStringLiteral("Not recording."))) sessionId_.reset();
    else if (auto id = valueAfter(*text, QStringLiteral("Session: "))) sessionId_ = id;
    else if (auto active = valueAfter(*text, QStringLiteral("(session: "))) sessionId_ = active;
  }
}

// Evidence on disk goes before memory: an interrupted session found in the folder is returned even
// when `toldOf` names another one. The remembered id is used only if the scan finds nothing, and
// without it the answer is empty.
std::optional<LostRecording> lostRecording(const QString& sessionsDir, const std::optional<QString>& toldOf) {
  const QString inProgress = QString::fromLatin1(ScreenRecorder::kInProgressFileName);
  std::optional<LostRecording> newest;
  QDateTime newestTime;
  for (const QFileInfo& session : QDir(sessionsDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    const QFileInfo record(session.absoluteFilePath() + QLatin1Char('/') + inProgress);
    // A held lock means that some process is still using this record, so the recording is not
    // lost. Links are skipped for the record as well as for the session folders above.
    if (!record.isFile() || record.isSymLink() || isFileLockHeld(record.absoluteFilePath())) continue;
    // The time compared is that of the in-progress record, not of its folder; on equal times the
    // session listed first stays.
    if (!newest || record.lastModified() > newestTime) {
      newest = LostRecording{session.fileName(), session.absoluteFilePath(), LostRecording::State::interrupted};
      newestTime = record.lastModified();
    }
  }
  if (newest) return newest;
  if (!toldOf) return std::nullopt;
  return describe(sessionsDir, *toldOf);
}

// Checks the strongest evidence first: an in-progress record means interrupted even if a manifest
// lies beside it. Without the record, the manifest's text separates recovered from savedAtQuit,
// and with neither file the initial cutShort stands. A folder that does not exist therefore also
// gives cutShort.
LostRecording describe(const QString& sessionsDir, const QString& id) {
  const QString path = sessionsDir + QLatin1Char('/') + id;
  LostRecording recording{id, path, LostRecording::State::cutShort};
  if (QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(ScreenRecorder::kInProgressFileName))) {
    recording.state = LostRecording::State::interrupted;
  } else if (QFileInfo(path + QStringLiteral("/SESSION.md")).isFile()) {
    recording.state = wasRecovered(path) ? LostRecording::State::recovered : LostRecording::State::savedAtQuit;
  }
  return recording;
}

QString noteText(How how, const QString& notStartedWhy, const std::optional<LostRecording>& recording) {
  QString note = QStringLiteral("Note: the Glimmerpad app this session was using ");
  switch (how) {
    case How::quit: note += QStringLiteral("quit"); break;
    case How::endedUnexpectedly: note += QStringLiteral("ended unexpectedly"); break;
    case How::replaced: note += QStringLiteral("has ended and another Glimmerpad app took its place"); break;
  }
  // An empty reason selects the wording for success. For How::quit it yields "… was using quit; a
  // new one was started and answers from here on.", and the sentence about the recording, if there
  // is one, follows it.
  if (notStartedWhy.isEmpty()) {
    note += how == How::replaced ? QStringLiteral("; that one answers from here on.")
                                 : QStringLiteral("; a new one was started and answers from here on.");
  } else {
    note += (how == How::replaced ? QStringLiteral("; it does not answer (") : QStringLiteral("; no new one could be started ("));
    note += notStartedWhy + QStringLiteral("), so this reply comes from a stand-in without the app's state.");
  }
  // This sentence goes inside a longer note and ends without a full stop after the path;
  // recordingText() below is the version that stands alone.
  if (recording) {
    note += QStringLiteral(" Its recording (session ") + recording->id + QStringLiteral(") ");
    switch (recording->state) {
      case LostRecording::State::interrupted:
        note += QStringLiteral("was interrupted; what it recorded is kept in ") + recording->path;
        break;
      case LostRecording::State::recovered:
        note += QStringLiteral("was interrupted; what it recorded was saved (its manifest completed at the next "
                               "start) in ") +
                recording->path;
        break;
      case LostRecording::State::savedAtQuit:
        note += QStringLiteral("was stopped and saved at quit: ") + recording->path;
        break;
      case LostRecording::State::cutShort:
        note += QStringLiteral("ended with it; its files are in ") + recording->path;
        break;
    }
  }
  return note;
}

QString recordingText(const LostRecording& recording) {
  QString text = QStringLiteral("The recording this session started (session ") + recording.id + QStringLiteral(") ");
  switch (recording.state) {
    case LostRecording::State::interrupted:
      text += QStringLiteral("was interrupted when the Glimmerpad app it ran in ended; what it recorded is kept in ");
      break;
    case LostRecording::State::recovered:
      text += QStringLiteral("was interrupted when the Glimmerpad app it ran in ended; what it recorded was saved "
                             "(its manifest completed at the next start) in ");
      break;
    case LostRecording::State::savedAtQuit:
      text += QStringLiteral("was stopped and saved when the Glimmerpad app it ran in quit: ");
      break;
    case LostRecording::State::cutShort:
      text += QStringLiteral("ended with the Glimmerpad app it ran in; its files are in ");
      break;
  }
  return text + recording.path + QLatin1Char('.');
}

// start_recording is left out on purpose of the check: its reply concerns a new recording, not the
// lost one.
bool asksAfterRecording(const std::string& request) {
  const std::string tool = toolCalled(request);
  return tool == "stop_recording" || tool == "poll_recording";
}

std::optional<std::string> withLostRecording(const std::string& reply, const std::string& request,
                                             const LostRecording& recording) {
  if (!asksAfterRecording(request)) return std::nullopt;
  json message = json::parse(reply, nullptr, false);
  const QString notRecording = QStringLiteral("Not recording.");
  const std::string text = recordingText(recording).toStdString();
  // Error results are admitted here, unlike in observe(), because a tool may report that nothing
  // is recording as a failed call.
  if (const std::optional<QString> first = firstText(message, true); first && first->contains(notRecording)) {
    json& content = message["result"]["content"];
    // The position after the first item exists because firstText() gave a value only for a
    // non-empty array. The tool's own answer stays in front, the reverse of withNote().
    content.insert(content.begin() + 1, json{{"type", "text"}, {"text", text}});
  } else if (message.is_object() && message.contains("error") && message["error"].is_object() &&
             message["error"].value("message", json()).is_string() &&
             QString::fromStdString(message["error"]["message"].get<std::string>()).contains(notRecording)) {
    // A protocol error has no content list, so the text joins its message after a blank line.
    message["error"]["message"] = message["error"]["message"].get<std::string>() + "\n\n" + text;
  } else {
    return std::nullopt;
  }
  return MCPServer::serialize(message, request);
}

std::optional<std::string> withNote(const std::string& reply, const std::string& request, const QString& note) {
  json message = json::parse(reply, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const std::string text = note.toStdString();
  // The contains() tests have to precede the brackets: on a non-const object operator[] would
  // insert a missing key and so alter the reply.
  if (message.contains("result") && message["result"].is_object() && message["result"].contains("content") &&
      message["result"]["content"].is_array()) {
    json& content = message["result"]["content"];
    // Inserting at the beginning also works for an empty list, where the note becomes the only
    // item.
    content.insert(content.begin(), json{{"type", "text"}, {"text", text}});
  } else if (message.contains("error") && message["error"].is_object() && message["error"].contains("message") &&
             message["error"]["message"].is_string()) {
    message["error"]["message"] = text + "\n\n" + message["error"]["message"].get<std::string>();
  } else {
    // With nothing returned the note has not been delivered, so the caller has to hold on to it.
    return std::nullopt;
  }
  return MCPServer::serialize(message, request);
}

}  // namespace vm::AppLoss
