/*
 * Keeps a line-by-line JSON log of a running recording and reads it back. create() writes the
 * first line and opens the file, append() adds entries through that descriptor, and close() ends
 * it; read() needs only the folder and works without an open record. Both sides share the key
 * names, so a key renamed in one must be renamed in the other.
 */
#include "recording/InProgressRecord.h"

#include <QFile>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/SessionFile.h"

namespace vm {
namespace {

using Json = nlohmann::ordered_json;

QString text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return QString::fromStdString(found->get<std::string>());
}

// A missing key or a fraction gives 0, which is also the cell count that append() leaves out.
int64_t number(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

// Compact output escapes line breaks inside strings, so the only raw one is the ending; bytes that
// are not valid UTF-8 are replaced where the default would throw.
QByteArray line(const Json& json) {
  return QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + '\n';
}

}  // namespace

// Leaves the file in place, so a record not closed with `remove` can still be read.
InProgressRecord::~InProgressRecord() { close(false); }

bool InProgressRecord::create(const QString& dir, const Facts& facts, QString* error) {
  // Lets go of an earlier record first; its descriptor and lock would otherwise leak.
  close(false);
  const Json first = {{"sessionId", facts.sessionId.toStdString()},
                      {"source", facts.source.toStdString()},
                      {"appName", facts.appName.toStdString()},
                      {"label", facts.label.toStdString()},
                      {"startTime", facts.startTime.toUTC().toString(Qt::ISODateWithMs).toStdString()}};
  const QByteArray bytes = line(first);
  if (!SessionFile::write(dir, QLatin1String(kFileName), bytes, 0644, error)) return false;
  dir_ = dir;
  size_ = bytes.size();
  const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(kFileName));
  // O_CLOEXEC keeps child programs from inheriting the descriptor and with it the lock; O_NONBLOCK
  // keeps the open from waiting if the name is a pipe.
  fd_ = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // Held for the whole recording: the start-up's recovery leaves a locked folder alone.
  if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

bool InProgressRecord::append(const TimelineEntry& entry, int64_t framesAnalysed) {
  if (fd_ < 0) return false;
  Json json = {{"at", entry.timestamp.toMSecsSinceEpoch()},
               {"event", entry.event.toStdString()},
               {"details", entry.details.toStdString()}};
  if (entry.keyframe) json["keyframe"] = entry.keyframe->toStdString();
  if (entry.changedCells != 0) json["cells"] = entry.changedCells;
  if (entry.totalDiffPercent != 0) json["diff"] = entry.totalDiffPercent;
  json["frames"] = framesAnalysed;
  const QByteArray bytes = line(json);
  // Checked before writing, so a refused line leaves the file untouched and a shorter one may
  // still fit.
  if (size_ + bytes.size() > kMaxBytes) return false;
  // One write per line: a line either lands whole or (full disk, crash) is cut off and ignored.
  const ssize_t written = ::write(fd_, bytes.constData(), size_t(bytes.size()));
  if (written > 0) size_ += written;
  if (written == bytes.size()) return true;
  // A partial line is ended, so the next one starts on a line of its own.
  if (written > 0 && ::write(fd_, "\n", 1) == 1) size_ += 1;
  return false;
}

void InProgressRecord::close(bool remove) {
  // Removed before the descriptor closes, so the lock is held until the name is gone.
  if (remove && !dir_.isEmpty()) QFile::remove(dir_ + QLatin1Char('/') + QLatin1String(kFileName));
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dir_.clear();
  size_ = 0;
}

std::optional<InProgressRecord::Contents> InProgressRecord::read(const QString& dir) {
  const SessionFile::Read file = SessionFile::read(dir, QLatin1String(kFileName), SessionFile::Kind::record);
  if (!file) return std::nullopt;
  const QList<QByteArray> lines = file->split('\n');
  const nlohmann::json first = nlohmann::json::parse(lines.value(0).toStdString(), nullptr, false);
  if (!first.is_object()) return std::nullopt;
  Contents contents;
  contents.facts.sessionId = text(first, "sessionId");
  contents.facts.source = text(first, "source");
  contents.facts.appName = text(first, "appName");
  contents.facts.label = text(first, "label");
  contents.facts.startTime = QDateTime::fromString(text(first, "startTime"), Qt::ISODateWithMs);
  // The ending line break leaves an empty last piece, which fails to parse and is skipped like a
  // cut-off line.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const nlohmann::json json = nlohmann::json::parse(lines[i].toStdString(), nullptr, false);
    if (!json.is_object()) continue;  // a line cut off
    const QString event = text(json, "event");
    auto at = json.find("at");
    if (event.isEmpty() || at == json.end() || !at->is_number_integer()) continue;
    TimelineEntry entry;
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(at->get<int64_t>(), Qt::UTC);
    entry.event = event;
    entry.details = text(json, "details");
    if (const QString keyframe = text(json, "keyframe"); !keyframe.isEmpty()) entry.keyframe = keyframe;
    entry.changedCells = number(json, "cells");
    if (auto diff = json.find("diff"); diff != json.end() && diff->is_number()) entry.totalDiffPercent = diff->get<double>();
    // The highest number wins, so a line without one, read as 0, cannot lower the total.
    contents.framesAnalysed = std::max(contents.framesAnalysed, number(json, "frames"));
    contents.timeline.push_back(std::move(entry));
  }
  return contents;
}

}  // namespace vm
