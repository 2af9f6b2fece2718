#pragma once
// The drawings and key caps the wizard's pages show, from one place.
#include "onboarding/OnboardingIllustrations.h"
#include "onboarding/ShortcutKeys.h"
