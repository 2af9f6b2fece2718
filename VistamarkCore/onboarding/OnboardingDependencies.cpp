/*
 * Fills the set of services the wizard works with from the application's own objects, adding small
 * functions for activating a window, opening addresses and showing a toast.
 */
#include "onboarding/OnboardingDependencies.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>

#include "platform/Clipboard.h"
#include "platform/PermissionProbes.h"
#include "settings/DesktopOpener.h"
#include "settings/LoginItem.h"
#include "widgets/ToastWindow.h"

namespace vm {

OnboardingDependencies OnboardingDependencies::forThisApplication(StorageManager& storage,
                                                                  std::shared_ptr<Clipboard> clipboard,
                                                                  KeyboardShortcuts& shortcuts,
                                                                  std::shared_ptr<PermissionProbes> permissions) {
  OnboardingDependencies deps;
  // Storage and shortcuts are held by plain address, so they must outlive the returned object and
  // its copies; the clipboard and permission probes are shared.
  deps.storage = &storage;
  deps.loginItem = std::make_shared<LoginItem>(LoginItem::forThisApplication());
  deps.clipboard = std::move(clipboard);
  deps.shortcuts = &shortcuts;
  deps.permissions = std::move(permissions);
  // Our executable's path, else the name we were started by.
  QString executable = QCoreApplication::applicationFilePath();
  if (executable.isEmpty() && !QCoreApplication::arguments().isEmpty())
    executable = QCoreApplication::arguments().first();
  // When neither source gives a name, executablePath keeps its default.
  if (!executable.isEmpty()) deps.executablePath = executable;
  deps.activateApplication = [] {
    // With no focused window this does nothing.
    if (QWindow* window = QGuiApplication::focusWindow()) window->requestActivate();
  };
  deps.openUrl = [](const QUrl& url, std::function<void(bool)> done) {
    // A local file goes as a plain path, with %20 turned back into a space; other addresses stay
    // encoded.
    DesktopOpener::open(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded),
                        QCoreApplication::instance(), std::move(done));
  };
  deps.toast = [](const QString& title, const QString& subtitle) {
    ToastWindow::showRich(title, subtitle, QStringLiteral("xmark.circle.fill"), 4.0);
  };
  return deps;
}

}  // namespace vm
