// The wizard's steps and the gate rule.
#include <gtest/gtest.h>

#include "onboarding/OnboardingProgress.h"
#include "onboarding/OnboardingStep.h"

namespace {

using vm::OnboardingPermission;
using vm::OnboardingProgress;
using vm::OnboardingStep;
namespace steps = vm::OnboardingSteps;

// Neighbours are compared with fromRawValue of the position one up or down. For i = 3, next must
// equal fromRawValue(4) and previous fromRawValue(2), so the order of allCases, the raw values and
// the links are held to one another.
TEST(OnboardingSteps, TenPagesInOrderLinkedBothWays) {
  ASSERT_EQ(steps::allCases.size(), 10u);
  EXPECT_EQ(steps::allCases.front(), OnboardingStep::welcome);
  EXPECT_EQ(steps::allCases.back(), OnboardingStep::ready);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps::rawValue(steps::allCases[i]), i);
    EXPECT_EQ(steps::fromRawValue(i), steps::allCases[i]);
    EXPECT_EQ(steps::next(steps::allCases[i]), steps::fromRawValue(i + 1));
    EXPECT_EQ(steps::previous(steps::allCases[i]), steps::fromRawValue(i - 1));
  }
  // At both ends the loop only compares two results, previous(welcome) with fromRawValue(-1) and
  // next(ready) with fromRawValue(10). These two lines pin them down as empty.
  EXPECT_FALSE(steps::previous(OnboardingStep::welcome));
  EXPECT_FALSE(steps::next(OnboardingStep::ready));
  for (int outside : {-1, 10, 1 << 30, -(1 << 30)}) EXPECT_FALSE(steps::fromRawValue(outside)) << outside;
  EXPECT_EQ(steps::fromRawValue(3), OnboardingStep::pinBasics);
}

// The loop runs over allCases rather than a list of its own, so a step added later lands in the
// last branch and fails here if it has a gate.
TEST(OnboardingSteps, OnlyThePermissionPagesAreGated) {
  for (OnboardingStep step : steps::allCases) {
    auto gate = steps::gatingPermission(step);
    if (step == OnboardingStep::screenRecording) {
      EXPECT_EQ(gate, OnboardingPermission::screenRecording);
    } else if (step == OnboardingStep::accessibility) {
      EXPECT_EQ(gate, OnboardingPermission::accessibility);
    } else {
      EXPECT_FALSE(gate) << steps::rawValue(step);
    }
  }
}

// Each row gives the two grants, then what they should allow. With screen true and windows false
// the screen recording page lets go, the accessibility page holds, and allRequiredGranted is
// false.
TEST(OnboardingProgress, GateFollowsTheTwoRequiredGrantsOnly) {
  struct Case {
    bool screen, windows;
    bool fromScreen, fromAccessibility, allRequired;
  };
  for (const Case& c : {Case{false, false, false, false, false}, Case{true, false, true, false, false},
                        Case{false, true, false, true, false}, Case{true, true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.screen << c.windows);
    OnboardingProgress progress{c.screen, c.windows};
    EXPECT_EQ(progress.canAdvance(OnboardingStep::screenRecording), c.fromScreen);
    EXPECT_EQ(progress.canAdvance(OnboardingStep::accessibility), c.fromAccessibility);
    EXPECT_EQ(progress.allRequiredGranted(), c.allRequired);
    EXPECT_EQ(progress.granted(OnboardingPermission::screenRecording), c.screen);
    EXPECT_EQ(progress.granted(OnboardingPermission::accessibility), c.windows);
    // Optional devices never hold the wizard back, nor does any other page.
    EXPECT_TRUE(progress.granted(OnboardingPermission::camera));
    EXPECT_TRUE(progress.granted(OnboardingPermission::mic));
    for (OnboardingStep step : {OnboardingStep::welcome, OnboardingStep::pinBasics, OnboardingStep::ready})
      EXPECT_TRUE(progress.canAdvance(step));
  }
  // Equality has to look at both fields: the second pair has one grant on each side, but not the
  // same one.
  EXPECT_EQ((OnboardingProgress{true, false}), (OnboardingProgress{true, false}));
  EXPECT_NE((OnboardingProgress{true, false}), (OnboardingProgress{false, true}));
}

}  // namespace
