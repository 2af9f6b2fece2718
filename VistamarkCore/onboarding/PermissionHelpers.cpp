#include "onboarding/PermissionHelpers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "platform/PermissionProbes.h"

namespace vm {

PermissionHelpers::PermissionHelpers(std::shared_ptr<PermissionProbes> probes) : probes_(std::move(probes)) {}

bool PermissionHelpers::isGranted(OnboardingPermission permission) const { return isGranted(probes_.get(), permission); }

bool PermissionHelpers::isGranted(PermissionProbes* probes, OnboardingPermission permission) {
  if (!probes) return false;
  switch (permission) {
    case OnboardingPermission::screenRecording: return probes->canRecordScreen();
    case OnboardingPermission::accessibility: return probes->canControlWindows();
    case OnboardingPermission::camera: return probes->cameraAccess() == DeviceAccess::granted;
    case OnboardingPermission::mic: return probes->microphoneAccess() == DeviceAccess::granted;
  }
  return false;
}

bool PermissionHelpers::isDenied(OnboardingPermission permission) const {
  if (!probes_) return false;
  switch (permission) {
    case OnboardingPermission::camera: return probes_->cameraAccess() == DeviceAccess::denied;
    case OnboardingPermission::mic: return probes_->microphoneAccess() == DeviceAccess::denied;
    default: return false;
  }
}

void PermissionHelpers::request(OnboardingPermission permission, QObject* context,
                                std::function<void(bool granted)> answer) const {
  QPointer<QObject> guard(context);
  // The check holds its own reference to the probes: the helper may be gone before it runs.
  QThreadPool::globalInstance()->start([probes = probes_, permission, guard, answer = std::move(answer)]() mutable {
    bool granted = isGranted(probes.get(), permission);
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

}  // namespace vm
