/*
 * Registers one factory for each of the eleven platform interfaces, each building the X11 class
 * that implements it. Installing opens no X connection, since the constructors run only when a
 * factory is called. The registrations do not depend on one another, so their order is free.
 */
#include "platform/x11/X11Backends.h"

#include <memory>

#include "platform/x11/X11ActivationMonitor.h"
#include "platform/x11/X11CompositorInfo.h"
#include "platform/x11/X11DisplayProvider.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11NativeWindowControl.h"
#include "platform/x11/X11PermissionProbes.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowServer.h"
#include "platform/x11/X11WindowWatcher.h"
#include "platform/x11/X11Workspace.h"

namespace vm {

// Each built on first use, as before: a program that never asks for one never opens it.
void installX11Backends() {
  // The lambdas capture nothing and so stay valid after this function returns. A further backend
  // needs its header included above and a line of its own here.
  ActivationMonitor::setFactory([] { return std::make_shared<X11ActivationMonitor>(); });
  CompositorInfo::setFactory([] { return std::make_shared<X11CompositorInfo>(); });
  DisplayProvider::setFactory([] { return std::make_shared<X11DisplayProvider>(); });
  GlobalHotkeys::setFactory([] { return std::make_shared<X11Hotkeys>(); });
  KeySynthesizer::setFactory([] { return std::make_shared<X11KeySynthesizer>(); });
  NativeWindowControl::setFactory([] { return std::make_shared<X11NativeWindowControl>(); });
  PermissionProbes::setFactory([] { return std::make_shared<X11PermissionProbes>(); });
  ScreenGrabber::setFactory([] { return std::make_shared<X11ScreenGrabber>(); });
  WindowServer::setFactory([] { return std::make_shared<X11WindowServer>(); });
  WindowWatcher::setFactory([] { return std::make_shared<X11WindowWatcher>(); });
  Workspace::setFactory([] { return std::make_shared<X11Workspace>(); });
}

}  // namespace vm
