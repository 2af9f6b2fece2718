#pragma once
// The grants of the two permissions that gate the wizard, and the rule for leaving a gated page:
// "Continue" moves on only when the page's permission is granted ("Skip for now" and "Back" are
// never gated).
#include "onboarding/OnboardingPermission.h"
#include "onboarding/OnboardingStep.h"

namespace vm {

struct OnboardingProgress {
  bool screenRecordingGranted = false;
  bool accessibilityGranted = false;

  // Camera and microphone never hold the wizard back.
  bool granted(OnboardingPermission permission) const {
    switch (permission) {
      case OnboardingPermission::screenRecording: return screenRecordingGranted;
      case OnboardingPermission::accessibility: return accessibilityGranted;
      default: return true;
    }
  }
  bool canAdvance(OnboardingStep from) const {
    auto gate = OnboardingSteps::gatingPermission(from);
    return !gate || granted(*gate);
  }
  bool allRequiredGranted() const { return screenRecordingGranted && accessibilityGranted; }
  bool operator==(const OnboardingProgress&) const = default;
};

}  // namespace vm
