#pragma once
// What the set-up wizard reads and changes: the application's own parts unless a test puts
// others in. Permissions are read through PermissionHelpers (the shared PermissionProbes).
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vm {

class Clipboard;
class KeyboardShortcuts;
class LoginItem;
class StorageManager;

struct OnboardingDependencies {
  StorageManager* storage = nullptr;
  std::shared_ptr<LoginItem> loginItem;
  std::shared_ptr<Clipboard> clipboard;
  // The running program as an agent should start it; nothing when it is not known.
  std::optional<QString> executablePath;
  // The global shortcuts, to tell which defaults another application holds; nothing: none is.
  KeyboardShortcuts* shortcuts = nullptr;
  // Brings the application forward again after a permission check.
  std::function<void()> activateApplication;

  static OnboardingDependencies forThisApplication();
};

}  // namespace vm
