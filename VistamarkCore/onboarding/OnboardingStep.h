#pragma once
// The set-up wizard's ten pages in their fixed order. The value is the page's position and the
// position of its progress dot.
#include <array>
#include <optional>

#include "onboarding/OnboardingPermission.h"

namespace vm {

enum class OnboardingStep {
  welcome = 0,
  screenRecording = 1,
  accessibility = 2,
  pinBasics = 3,
  spotlightOCR = 4,
  recording = 5,
  presentDraw = 6,
  mcp = 7,
  configs = 8,
  ready = 9,
};

namespace OnboardingSteps {

inline constexpr std::array<OnboardingStep, 10> allCases = {
    OnboardingStep::welcome,   OnboardingStep::screenRecording, OnboardingStep::accessibility,
    OnboardingStep::pinBasics, OnboardingStep::spotlightOCR,    OnboardingStep::recording,
    OnboardingStep::presentDraw, OnboardingStep::mcp,           OnboardingStep::configs,
    OnboardingStep::ready};

// The step at position `rawValue`; none outside 0 to 9.
std::optional<OnboardingStep> fromRawValue(int rawValue);
int rawValue(OnboardingStep step);
std::optional<OnboardingStep> next(OnboardingStep step);
std::optional<OnboardingStep> previous(OnboardingStep step);
// The permission a step waits for before "Continue" moves on; none for most steps.
std::optional<OnboardingPermission> gatingPermission(OnboardingStep step);

}  // namespace OnboardingSteps
}  // namespace vm
