#include "agent/AppLoss.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "agent/MCPServer.h"
#include "platform/FileLocks.h"
#include "recording/ScreenRecorder.h"

namespace vm::AppLoss {
namespace {

using nlohmann::json;

// The name of the tool a request calls; empty for anything else.
std::string toolCalled(const std::string& request) {
  // Only the recording tools matter: other lines (captures of several MiB) are not parsed.
  if (request.find("_recording") == std::string::npos) return {};
  const json message = json::parse(request, nullptr, false);
  if (!message.is_object() || message.value("method", json()) != "tools/call") return {};
  const json params = message.value("params", json::object());
  return params.is_object() && params.contains("name") && params["name"].is_string() ? params["name"].get<std::string>()
                                                                                        : std::string();
}

// The first text of a tool's result.
std::optional<QString> firstText(const std::string& reply) {
  const json message = json::parse(reply, nullptr, false);
  if (!message.is_object() || !message.contains("result")) return std::nullopt;
  const json& result = message["result"];
  if (!result.is_object() || result.value("isError", false)) return std::nullopt;
  const json content = result.value("content", json::array());
  if (!content.is_array() || content.empty() || !content[0].is_object()) return std::nullopt;
  const json text = content[0].value("text", json());
  return text.is_string() ? std::optional<QString>(QString::fromStdString(text.get<std::string>())) : std::nullopt;
}

// The value after `label` on its line.
std::optional<QString> valueAfter(const QString& text, const QString& label) {
  const qsizetype at = text.indexOf(label);
  if (at < 0) return std::nullopt;
  const qsizetype start = at + label.size();
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\n)]")), start);
  const QString value = text.mid(start, end < 0 ? -1 : end - start).trimmed();
  return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

}  // namespace

void RecordingTracker::observe(const std::string& request, const std::string& reply) {
  const std::string tool = toolCalled(request);
  if (tool.empty()) return;
  if (tool == "stop_recording") {
    sessionId_.reset();
    return;
  }
  const std::optional<QString> text = firstText(reply);
  if (!text) return;
  if (tool == "start_recording") {
    if (auto id = valueAfter(*text, QStringLiteral("Session ID: "))) sessionId_ = id;
  } else if (tool == "poll_recording") {
    if (text->startsWith(QStringLiteral("Not recording."))) sessionId_.reset();
    else if (auto id = valueAfter(*text, QStringLiteral("Session: "))) sessionId_ = id;
    else if (auto active = valueAfter(*text, QStringLiteral("(session: "))) sessionId_ = active;
  }
}

std::optional<LostRecording> lostRecording(const QString& sessionsDir, const std::optional<QString>& toldOf) {
  const QString inProgress = QString::fromLatin1(ScreenRecorder::kInProgressFileName);
  std::optional<LostRecording> newest;
  QDateTime newestTime;
  for (const QFileInfo& session : QDir(sessionsDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    const QFileInfo record(session.absoluteFilePath() + QLatin1Char('/') + inProgress);
    if (!record.isFile() || record.isSymLink() || isFileLockHeld(record.absoluteFilePath())) continue;
    if (!newest || record.lastModified() > newestTime) {
      newest = LostRecording{session.fileName(), session.absoluteFilePath(), LostRecording::State::interrupted};
      newestTime = record.lastModified();
    }
  }
  if (newest) return newest;
  if (!toldOf) return std::nullopt;
  const QString path = sessionsDir + QLatin1Char('/') + *toldOf;
  const bool saved = QFileInfo(path + QStringLiteral("/SESSION.md")).isFile() &&
                     !QFileInfo::exists(path + QLatin1Char('/') + inProgress);
  return LostRecording{*toldOf, path, saved ? LostRecording::State::savedAtQuit : LostRecording::State::cutShort};
}

QString noteText(How how, const QString& notStartedWhy, const std::optional<LostRecording>& recording) {
  QString note = QStringLiteral("Note: the Glimmerpad app this session was using ") +
                 (how == How::quit ? QStringLiteral("quit") : QStringLiteral("ended unexpectedly"));
  note += notStartedWhy.isEmpty()
              ? QStringLiteral("; a new one was started and answers from here on.")
              : QStringLiteral("; no new one could be started (") + notStartedWhy +
                    QStringLiteral("), so this reply comes from a stand-in without the app's state.");
  if (recording) {
    note += QStringLiteral(" Its recording (session ") + recording->id + QStringLiteral(") ");
    switch (recording->state) {
      case LostRecording::State::interrupted:
        note += QStringLiteral("was interrupted; what it recorded is kept in ") + recording->path;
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

std::optional<std::string> withNote(const std::string& reply, const std::string& request, const QString& note) {
  json message = json::parse(reply, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const std::string text = note.toStdString();
  if (message.contains("result") && message["result"].is_object() && message["result"].contains("content") &&
      message["result"]["content"].is_array()) {
    json& content = message["result"]["content"];
    content.insert(content.begin(), json{{"type", "text"}, {"text", text}});
  } else if (message.contains("error") && message["error"].is_object() && message["error"].contains("message") &&
             message["error"]["message"].is_string()) {
    message["error"]["message"] = text + "\n\n" + message["error"]["message"].get<std::string>();
  } else {
    return std::nullopt;
  }
  return MCPServer::serialize(message, request);
}

}  // namespace vm::AppLoss
