// Present-and-draw mode on two monitors: a canvas on each, marks in global points on the second.
#define PRESENT_X11_SUITE PresentSurfaceMonitorsX11Test
#include "../present/PresentSurfaceX11Scenario.h"
