/*
 * Answers whether a login entry starts this executable, and creates, masks or deletes that entry.
 * Nothing is cached: isEnabled parses the .desktop files again on each call, so outside edits are
 * noticed. The user's file is looked at first, then the system folders in their order, and the
 * first one found decides. setEnabled depends on the same precedence when it picks between
 * writing, masking and deleting the user's file.
 */
#include "settings/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "settings/DesktopEntryExec.h"

namespace vm {
namespace {

// Key/value pairs of the [Desktop Entry] group; other groups and comments are skipped.
std::optional<QHash<QString, QString>> desktopEntryGroup(const QString& path) {
  QFile file(path);
  // An unreadable file gives nullopt, while a readable one without the group gives an empty hash.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QHash<QString, QString> values;
  bool inGroup = false;
  for (const QByteArray& rawLine : file.readAll().split('\n')) {
    QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      // Any other header, such as "[Desktop Action New]", ends the group, so an Exec line below it
      // is not taken for the main one.
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inGroup) continue;
    qsizetype eq = line.indexOf(QLatin1Char('='));
    // Drops lines without "=" and lines with nothing before it. Only the first "=" splits, so
    // "Exec=app --x=1" keeps "app --x=1" as its value.
    if (eq <= 0) continue;
    QString key = line.left(eq).trimmed();
    // The first of several equal keys wins.
    if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
  }
  return values;
}

QString xdgDir(const char* variable, const QString& fallback) {
  // An unset, empty or relative value gives the fallback.
  QString value = qEnvironmentVariable(variable);
  return QDir::isAbsolutePath(value) ? value : fallback;
}

}  // namespace

LoginItem::LoginItem(QString executable, QString userDir, QStringList systemDirs)
    : executable_(std::move(executable)), userDir_(std::move(userDir)), systemDirs_(std::move(systemDirs)) {}

LoginItem LoginItem::forThisApplication() {
  QString config = xdgDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
  QStringList systemDirs;
  // The order is kept because it is the precedence: "/a:rel:/b" becomes /a/autostart, then
  // /b/autostart.
  for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(dir)) systemDirs << dir + QStringLiteral("/autostart");
  }
  if (systemDirs.isEmpty()) systemDirs << QStringLiteral("/etc/xdg/autostart");
  return LoginItem(QCoreApplication::applicationFilePath(), config + QStringLiteral("/autostart"), systemDirs);
}

QString LoginItem::userEntryPath() const { return userDir_ + QLatin1Char('/') + QLatin1String(fileName); }

bool LoginItem::entryStartsUs(const QString& path) const {
  auto entry = desktopEntryGroup(path);
  if (!entry) return false;
  // A missing key reads as an empty string, so an entry without these two keys stays in effect.
  if (entry->value(QStringLiteral("Hidden")) == QLatin1String("true")) return false;
  if (entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false")) return false;
  auto arguments = desktopExecArguments(entry->value(QStringLiteral("Exec")));
  // Only the program is compared, not its arguments. cleanPath evens out "//" and ".." but does
  // not resolve symbolic links.
  return arguments && !arguments->isEmpty() &&
         QDir::cleanPath(arguments->first()) == QDir::cleanPath(executable_);
}

bool LoginItem::systemEntryExists() const {
  // Existence is enough here, whatever the entry runs, because setEnabled(false) has to mask any
  // file of this name.
  for (const QString& dir : systemDirs_) {
    if (QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(fileName))) return true;
  }
  return false;
}

bool LoginItem::isEnabled() const {
  // A user entry overrides every system entry of the same name, even when it is broken.
  if (QFileInfo(userEntryPath()).exists() || QFileInfo(userEntryPath()).isSymLink()) {
    return entryStartsUs(userEntryPath());
  }
  for (const QString& dir : systemDirs_) {
    QString path = dir + QLatin1Char('/') + QLatin1String(fileName);
    // The first folder that has the file decides, even if its entry is hidden and a later one is
    // not.
    if (QFileInfo::exists(path)) return entryStartsUs(path);
  }
  return false;
}

bool LoginItem::write(const QByteArray& contents, const char* action) {
  // mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(userDir_)) {
    Log::line(QStringLiteral("glimmerpad: login item %1 failed: cannot create %2")
                  .arg(QLatin1String(action), userDir_));
    return false;
  }
  if (!writeFileAtomically(userEntryPath(), contents)) {
    Log::line(QStringLiteral("glimmerpad: login item %1 failed: cannot write %2")
                  .arg(QLatin1String(action), userEntryPath()));
    return false;
  }
  return true;
}

bool LoginItem::setEnabled(bool enabled) {
  if (enabled) {
    // A system entry that already starts us is enough, so no user file is written. Otherwise the
    // new file replaces a user file that masked or misdirected the entry.
    if (isEnabled()) return true;
    QByteArray entry = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Glimmerpad\n"
                       "Comment=Annotate, present and record your screen\n"
                       "Exec=" + desktopExecValue({executable_, QStringLiteral("--background")}).toUtf8() + "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n";
    return write(entry, "register");
  }
  // Deleting the user file would let the system entry take effect again, so it is overwritten with
  // a hidden one instead.
  if (systemEntryExists()) {
    return write("[Desktop Entry]\nType=Application\nName=Glimmerpad\nHidden=true\n", "unregister");
  }
  QFileInfo info(userEntryPath());
  // Nothing to remove counts as success. The link test is needed because exists() follows links
  // and is false for a dangling one.
  if (!info.exists() && !info.isSymLink()) return true;
  if (!QFile::remove(userEntryPath())) {
    Log::line(QStringLiteral("glimmerpad: login item unregister failed: cannot remove %1").arg(userEntryPath()));
    return false;
  }
  return true;
}

}  // namespace vm
