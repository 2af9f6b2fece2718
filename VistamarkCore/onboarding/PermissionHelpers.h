#pragma once
// Checks and requests for the wizard's four permissions, through the platform's probes
// (PermissionProbes). Linux shows no consent prompt: a request checks again, off the main
// thread, and answers with what it found. There is no settings page for any of them on an X11
// desktop, so settingsURL() gives none and the pages hide their "Open System Settings…" button.
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

#include "onboarding/OnboardingPermission.h"

namespace vm {

class PermissionHelpers {
 public:
  PermissionHelpers() = delete;

  // Without prompting.
  static bool isGranted(OnboardingPermission permission);
  // Only a camera or microphone can be denied: it exists but refuses to open.
  static bool isDenied(OnboardingPermission permission);
  // Checks on the thread pool and calls `answer` on the main thread with whether the
  // permission is granted; no call when `context` is gone by then.
  static void request(OnboardingPermission permission, QObject* context, std::function<void(bool granted)> answer);
  static std::optional<QUrl> settingsURL(OnboardingPermission permission);
  // Opens the permission's settings page when there is one.
  static void openSettings(OnboardingPermission permission);
};

}  // namespace vm
