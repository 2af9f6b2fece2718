#pragma once
// The person's preferences: one JSON object in $XDG_CONFIG_HOME/glimmerpad/preferences.json
// (default ~/.config). The app and the `--mcp` process share it: a read re-reads the file when
// its modification time, size or identity changed, and every change is a read-modify-write under
// an exclusive file lock, written atomically.
// A value of the wrong type reads as absent; each caller applies its key's default and limits.
//
// Only a regular file of at most kMaxFileBytes holding one JSON object, nested no deeper than
// the MCP reader allows, is read. Anything else at the path reads as an empty store, and before
// the first write over it, it is moved aside as "preferences.json.unreadable-<time>" (the newest
// kKeptUnreadableCopies are kept) with one log line, so the person's settings are never lost.
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

class Preferences {
 public:
  static constexpr int64_t kMaxFileBytes = 1 << 20;
  static constexpr int kKeptUnreadableCopies = 3;

  static Preferences& shared();

  QString filePath() const;

  // Raw access. Missing file, unreadable file or invalid JSON reads as an empty store.
  std::optional<nlohmann::json> value(const std::string& key) const;
  bool contains(const std::string& key) const { return value(key).has_value(); }
  // Stores a value; returns false when the file could not be written (nothing changes then).
  bool setValue(const std::string& key, const nlohmann::json& value);
  bool remove(const std::string& key);

  // Typed reads: nothing when absent or of another type. Integers reject fractions.
  std::optional<bool> boolValue(const std::string& key) const;
  std::optional<int64_t> intValue(const std::string& key) const;
  std::optional<QString> stringValue(const std::string& key) const;
  std::optional<QStringList> stringListValue(const std::string& key) const;

  // Typed writes.
  bool setBool(const std::string& key, bool v) { return setValue(key, v); }
  bool setInt(const std::string& key, int64_t v) { return setValue(key, v); }
  bool setString(const std::string& key, const QString& v) { return setValue(key, v.toStdString()); }
  bool setStringList(const std::string& key, const QStringList& list);

  // The store held by a file's bytes: nothing unless they are one JSON object within the
  // nesting limit.
  static std::optional<nlohmann::json> parse(std::string_view bytes);

 private:
  // What identifies one version of the file.
  struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
    bool operator==(const FileStamp&) const = default;
  };
  enum class FileState { missing, readable, unreadable };
  struct Contents {
    FileState state = FileState::missing;
    nlohmann::json values = nlohmann::json::object();
    std::optional<FileStamp> stamp;  // of the version read (none when missing or not a file)
  };

  Preferences() = default;
  static Contents readFile(const QString& path);
  nlohmann::json readAll() const;
  // Moves an unreadable file out of the way; false when it stays where it is.
  static bool moveAside(const QString& path);
  template <typename Change>
  bool modify(Change change);

  mutable std::mutex cacheMutex_;
  mutable QString cachedPath_;
  mutable Contents cached_;
};

}  // namespace vm
