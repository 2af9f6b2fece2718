// Default instances: the real X11 backends, created on first use.
#include "platform/Clock.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/SecretStore.h"
#include "platform/SharedSlot.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "platform/x11/QtKeychainSecretStore.h"
#include "platform/x11/X11DisplayProvider.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowServer.h"
#include "platform/x11/X11Workspace.h"

namespace vm {
namespace {
template <typename Interface, typename Default>
SharedSlot<Interface>& slot() {
  static SharedSlot<Interface> instance([] { return std::make_shared<Default>(); });
  return instance;
}
}  // namespace

std::shared_ptr<DisplayProvider> DisplayProvider::shared() {
  return slot<DisplayProvider, X11DisplayProvider>().get();
}
void DisplayProvider::setShared(std::shared_ptr<DisplayProvider> p) {
  slot<DisplayProvider, X11DisplayProvider>().set(std::move(p));
}

std::shared_ptr<WindowServer> WindowServer::shared() {
  return slot<WindowServer, X11WindowServer>().get();
}
void WindowServer::setShared(std::shared_ptr<WindowServer> s) {
  slot<WindowServer, X11WindowServer>().set(std::move(s));
}

std::shared_ptr<Workspace> Workspace::shared() { return slot<Workspace, X11Workspace>().get(); }
void Workspace::setShared(std::shared_ptr<Workspace> w) {
  slot<Workspace, X11Workspace>().set(std::move(w));
}

std::shared_ptr<ScreenGrabber> ScreenGrabber::shared() {
  return slot<ScreenGrabber, X11ScreenGrabber>().get();
}
void ScreenGrabber::setShared(std::shared_ptr<ScreenGrabber> g) {
  slot<ScreenGrabber, X11ScreenGrabber>().set(std::move(g));
}

std::shared_ptr<Clock> Clock::shared() { return slot<Clock, SystemClock>().get(); }
void Clock::setShared(std::shared_ptr<Clock> c) { slot<Clock, SystemClock>().set(std::move(c)); }

std::shared_ptr<SecretStore> SecretStore::shared() {
  return slot<SecretStore, QtKeychainSecretStore>().get();
}
void SecretStore::setShared(std::shared_ptr<SecretStore> s) {
  slot<SecretStore, QtKeychainSecretStore>().set(std::move(s));
}

}  // namespace vm
