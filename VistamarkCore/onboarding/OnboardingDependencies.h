#pragma once
// What the set-up wizard reads and changes: the parts the application built (or a test's fakes).
// Permissions are read through PermissionHelpers on the probes given here.
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vm {

class Clipboard;
class KeyboardShortcuts;
class LoginItem;
class PermissionProbes;
class StorageManager;

struct OnboardingDependencies {
  StorageManager* storage = nullptr;
  std::shared_ptr<LoginItem> loginItem;
  std::shared_ptr<Clipboard> clipboard;
  // The running program as an agent should start it; nothing when it is not known.
  std::optional<QString> executablePath;
  // The global shortcuts, to tell which defaults another application holds; nothing: none is.
  KeyboardShortcuts* shortcuts = nullptr;
  // What tells whether each permission is granted; nothing: none is.
  std::shared_ptr<PermissionProbes> permissions;
  // Brings the application forward again after a permission check.
  std::function<void()> activateApplication;
  // Hands `url` to the desktop's opener; `done(opened)` says whether an application took it.
  std::function<void(const QUrl& url, std::function<void(bool opened)> done)> openUrl;
  std::function<void(const QString& title, const QString& subtitle)> toast;

  // The set for this running program around the parts it was handed: its login item, executable
  // path, activation, desktop opener and toasts.
  static OnboardingDependencies forThisApplication(StorageManager& storage, std::shared_ptr<Clipboard> clipboard,
                                                   KeyboardShortcuts& shortcuts,
                                                   std::shared_ptr<PermissionProbes> permissions);
};

}  // namespace vm
