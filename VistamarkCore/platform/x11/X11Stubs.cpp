// Placeholder bodies until the X11 backends land; they report that no display is available.
#include "platform/PlatformError.h"
#include "platform/x11/X11DisplayProvider.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowServer.h"
#include "platform/x11/X11Workspace.h"

namespace vm {
// The queries answer with empty results, so a caller looping over displays or windows does nothing
// and needs no exception handling.
std::vector<PlatformDisplay> X11DisplayProvider::displays() const { return {}; }
std::vector<WindowServerEntry> X11WindowServer::onScreenWindows() const { return {}; }
std::optional<QRectF> X11WindowServer::windowBounds(uint32_t) const { return std::nullopt; }
std::vector<RunningApplication> X11Workspace::runningApplications() const { return {}; }
std::vector<AppWindow> X11Workspace::windows(int32_t) const { return {}; }
// The actions ignore their argument and return false: nothing is activated or raised.
bool X11Workspace::activate(int32_t) { return false; }
bool X11Workspace::setFrontmost(int32_t) { return false; }
bool X11Workspace::raise(const AppWindow&) { return false; }
std::optional<int32_t> X11Workspace::frontmostPid() const { return std::nullopt; }
// Pixel captures throw instead of returning a null QImage, so the failure carries a message and
// cannot be taken for a picture.
QImage X11ScreenGrabber::captureDisplay(uint32_t, QSize, bool) {
  throw PlatformError("No X display");
}
QImage X11ScreenGrabber::captureDisplayRect(uint32_t, const QRectF&, QSize, bool) {
  throw PlatformError("No X display");
}
QImage X11ScreenGrabber::captureWindow(uint32_t, QSize, bool) { throw PlatformError("No X display"); }
// Unlike the captures around it, this does not throw.
std::optional<QRectF> X11ScreenGrabber::windowContentRect(uint32_t) { return std::nullopt; }
QImage X11ScreenGrabber::captureDisplayExcludingPid(uint32_t, QSize, int32_t) {
  throw PlatformError("No X display");
}
}  // namespace vm
