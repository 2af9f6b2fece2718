/*
 * Turns page positions into steps and back, with fromRawValue() as the one range check that next()
 * and previous() rely on.
 */
#include "onboarding/OnboardingStep.h"

namespace vm::OnboardingSteps {

std::optional<OnboardingStep> fromRawValue(int rawValue) {
  // The cast folds both bounds into one test: before welcome, -1 becomes a huge unsigned number,
  // and after ready, 10 is not below 10, so both give none.
  if (unsigned(rawValue) >= allCases.size()) return std::nullopt;
  return allCases[std::size_t(rawValue)];
}

int rawValue(OnboardingStep step) { return int(step); }

std::optional<OnboardingStep> next(OnboardingStep step) { return fromRawValue(rawValue(step) + 1); }

std::optional<OnboardingStep> previous(OnboardingStep step) { return fromRawValue(rawValue(step) - 1); }

std::optional<OnboardingPermission> gatingPermission(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::screenRecording: return OnboardingPermission::screenRecording;
    case OnboardingStep::accessibility: return OnboardingPermission::accessibility;
    default: return std::nullopt;
  }
}

}  // namespace vm::OnboardingSteps
