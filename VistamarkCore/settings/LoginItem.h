#pragma once
// Whether the application starts when the person logs in: an XDG autostart entry,
// "glimmerpad.desktop" in $XDG_CONFIG_HOME/autostart, that runs this executable. A system entry
// of the same name (in $XDG_CONFIG_DIRS) counts as well; turning it off then writes a user entry
// with Hidden=true, which hides the system one. Failures are logged, never shown or thrown.
#include <QString>
#include <QStringList>

namespace vm {

class LoginItem {
 public:
  static constexpr const char* fileName = "glimmerpad.desktop";

  // `executable`: the program the entry must start; `userDir`: the user's autostart folder;
  // `systemDirs`: the system autostart folders, most important first.
  LoginItem(QString executable, QString userDir, QStringList systemDirs);
  virtual ~LoginItem() = default;

  // For this process: its own executable and the XDG folders of the environment.
  static LoginItem forThisApplication();

  // True exactly when an entry that is in effect starts this executable (an entry naming another
  // path, a hidden one or one switched off for GNOME does not count).
  virtual bool isEnabled() const;
  // True when the entry is in the requested state afterwards.
  virtual bool setEnabled(bool enabled);

  QString userEntryPath() const;

 private:
  bool entryStartsUs(const QString& path) const;
  bool systemEntryExists() const;
  bool write(const QByteArray& contents, const char* action);

  QString executable_;
  QString userDir_;
  QStringList systemDirs_;
};

}  // namespace vm
