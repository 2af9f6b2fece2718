#include "onboarding/OnboardingDependencies.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>

#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "platform/Clipboard.h"
#include "settings/LoginItem.h"

namespace vm {

OnboardingDependencies OnboardingDependencies::forThisApplication() {
  OnboardingDependencies deps;
  deps.storage = &StorageManager::shared();
  deps.loginItem = std::make_shared<LoginItem>(LoginItem::forThisApplication());
  deps.clipboard = Clipboard::shared();
  deps.shortcuts = &KeyboardShortcuts::shared();
  // Our executable's path, else the name we were started by.
  QString executable = QCoreApplication::applicationFilePath();
  if (executable.isEmpty() && !QCoreApplication::arguments().isEmpty())
    executable = QCoreApplication::arguments().first();
  if (!executable.isEmpty()) deps.executablePath = executable;
  deps.activateApplication = [] {
    if (QWindow* window = QGuiApplication::focusWindow()) window->requestActivate();
  };
  return deps;
}

}  // namespace vm
