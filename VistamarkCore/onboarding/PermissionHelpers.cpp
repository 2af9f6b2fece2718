#include "onboarding/PermissionHelpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QThreadPool>

#include "platform/PermissionProbes.h"

namespace vm {

bool PermissionHelpers::isGranted(OnboardingPermission permission) {
  auto probes = PermissionProbes::shared();
  if (!probes) return false;
  switch (permission) {
    case OnboardingPermission::screenRecording: return probes->canRecordScreen();
    case OnboardingPermission::accessibility: return probes->canControlWindows();
    case OnboardingPermission::camera: return probes->cameraAccess() == DeviceAccess::granted;
    case OnboardingPermission::mic: return probes->microphoneAccess() == DeviceAccess::granted;
  }
  return false;
}

bool PermissionHelpers::isDenied(OnboardingPermission permission) {
  auto probes = PermissionProbes::shared();
  if (!probes) return false;
  switch (permission) {
    case OnboardingPermission::camera: return probes->cameraAccess() == DeviceAccess::denied;
    case OnboardingPermission::mic: return probes->microphoneAccess() == DeviceAccess::denied;
    default: return false;
  }
}

void PermissionHelpers::request(OnboardingPermission permission, QObject* context,
                                std::function<void(bool granted)> answer) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([permission, guard, answer = std::move(answer)]() mutable {
    bool granted = isGranted(permission);
    // The answer is delivered on the main thread, where `context` lives and may have gone.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, granted, answer = std::move(answer)] {
      if (guard && answer) answer(granted);
    }, Qt::QueuedConnection);
  });
}

std::optional<QUrl> PermissionHelpers::settingsURL(OnboardingPermission) {
  // The desktops that run on X11 have no privacy pages for these: nothing to open.
  return std::nullopt;
}

void PermissionHelpers::openSettings(OnboardingPermission permission) {
  if (auto url = settingsURL(permission)) QDesktopServices::openUrl(*url);
}

}  // namespace vm
