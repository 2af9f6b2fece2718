#pragma once
// Checks and requests for the wizard's four permissions, through the platform's probes it is
// given (PermissionProbes). Linux shows no consent prompt: a request checks again, off the main
// thread, and answers with what it found. There is no settings page for any of them on an X11
// desktop, so settingsURL() gives none and the pages hide their "Open System Settings…" button.
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "onboarding/OnboardingPermission.h"

namespace vm {

class PermissionProbes;

class PermissionHelpers {
 public:
  // Without probes nothing is granted and nothing denied.
  explicit PermissionHelpers(std::shared_ptr<PermissionProbes> probes);

  // Without prompting.
  bool isGranted(OnboardingPermission permission) const;
  // Only a camera or microphone can be denied: it exists but refuses to open.
  bool isDenied(OnboardingPermission permission) const;
  // Checks on the thread pool and calls `answer` on the main thread with whether the
  // permission is granted; no call when `context` is gone by then.
  void request(OnboardingPermission permission, QObject* context, std::function<void(bool granted)> answer) const;
  // The desktop's page for the permission, when it has one (opened through the desktop's opener).
  static std::optional<QUrl> settingsURL(OnboardingPermission permission);

 private:
  static bool isGranted(PermissionProbes* probes, OnboardingPermission permission);
  std::shared_ptr<PermissionProbes> probes_;
};

}  // namespace vm
