/*
 * Looks for xdg-open in PATH and starts it with the target; when it is missing, done(false) is
 * queued, so the caller is not called back from inside open().
 */
#include "settings/DesktopOpener.h"

#include <QStandardPaths>

#include "agent/AppLauncher.h"

namespace vm {

void DesktopOpener::open(const QString& target, QObject* context, std::function<void(bool opened)> done) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    QMetaObject::invokeMethod(context, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
    return;
  }
  AppLauncher::spawnDetachedReporting(opener, {target}, context, std::move(done));
}

}  // namespace vm
