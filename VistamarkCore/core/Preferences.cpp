#include "core/Preferences.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/AtomicFile.h"

namespace vm {

Preferences& Preferences::shared() {
  static Preferences instance;
  return instance;
}

QString Preferences::filePath() const {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + "/.config";
  return config + "/glimmerpad/preferences.json";
}

nlohmann::json Preferences::readAll() const {
  QFile f(filePath());
  if (!f.open(QIODevice::ReadOnly)) return nlohmann::json::object();
  QByteArray bytes = f.readAll();
  nlohmann::json j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                           nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return nlohmann::json::object();
  return j;
}

template <typename Change>
bool Preferences::modify(Change change) {
  QString path = filePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Serialise writers across processes: a lock file beside the store.
  QByteArray lockPath = QFile::encodeName(path + ".lock");
  int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
  nlohmann::json all = readAll();
  change(all);
  std::string text = all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  bool ok = writeFileAtomically(path, QByteArray::fromStdString(text), 0600);
  if (lockFd >= 0) {
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
  }
  return ok;
}

std::optional<nlohmann::json> Preferences::value(const std::string& key) const {
  nlohmann::json all = readAll();
  auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  return *it;
}

bool Preferences::setValue(const std::string& key, const nlohmann::json& v) {
  return modify([&](nlohmann::json& all) { all[key] = v; });
}

bool Preferences::remove(const std::string& key) {
  return modify([&](nlohmann::json& all) { all.erase(key); });
}

std::optional<bool> Preferences::boolValue(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<int64_t> Preferences::intValue(const std::string& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) return INT64_MAX;
    return v->get<int64_t>();
  }
  return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QStringList> Preferences::stringListValue(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_array()) return std::nullopt;
  QStringList out;
  for (const auto& item : *v) {
    if (!item.is_string()) return std::nullopt;
    out.append(QString::fromStdString(item.get<std::string>()));
  }
  return out;
}

bool Preferences::setStringList(const std::string& key, const QStringList& list) {
  nlohmann::json arr = nlohmann::json::array();
  for (const auto& s : list) arr.push_back(s.toStdString());
  return setValue(key, arr);
}

}  // namespace vm
