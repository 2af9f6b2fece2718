#pragma once
// The person's preferences: one JSON object in $XDG_CONFIG_HOME/glimmerpad/preferences.json
// (default ~/.config). Read fresh on every access, because the app and the `--mcp` process share
// it; every change is a read-modify-write under an exclusive file lock, written atomically.
// A value of the wrong type reads as absent; each caller applies its key's default and limits.
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vm {

class Preferences {
 public:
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
  bool setStringList(const std::string& key, const QStringList& v);

 private:
  Preferences() = default;
  nlohmann::json readAll() const;
  template <typename Change>
  bool modify(Change change);
};

}  // namespace vm
