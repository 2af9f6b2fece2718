// The overlay in the private display with xcompmgr: panels are translucent.
#define OVERLAY_X11_SUITE OverlayCompositorX11Test
#include "../overlay/OverlayX11Scenario.h"
