// Present-and-draw mode in the private display with a compositor: transparent canvases.
#define PRESENT_X11_SUITE PresentSurfaceCompositorX11Test
#include "../present/PresentSurfaceX11Scenario.h"
