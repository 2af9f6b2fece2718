// The overlay in the private display without a compositor: panels paint the screen as captured
// under their dimming.
#include "OverlayX11Scenario.h"
