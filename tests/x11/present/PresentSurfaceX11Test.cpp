// Present-and-draw mode in the private display without a compositor: the canvases show the
// captured screen while drawing and only the marks in click-through.
#include "PresentSurfaceX11Scenario.h"
