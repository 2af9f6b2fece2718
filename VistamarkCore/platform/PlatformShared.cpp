// The shared instances: built by the factory the application set, or set outright by a test. The
// clock is the system's unless a test sets another.
#include "platform/Clock.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/SecretStore.h"
#include "platform/SharedSlot.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace vm {
namespace {
// Each interface type gets its own static slot, so slot<Workspace>() and slot<WindowServer>() are
// separate, while the static methods of one interface all meet in the same slot.
template <typename Interface>
SharedSlot<Interface>& slot() {
  static SharedSlot<Interface> instance;
  return instance;
}
// Clock's slot is built with a factory already in it, so shared() gives a SystemClock with no
// set-up; slot<Clock>() would be a different, empty slot.
SharedSlot<Clock>& clockSlot() {
  static SharedSlot<Clock> instance([] { return std::make_shared<SystemClock>(); });
  return instance;
}
}  // namespace

// The slot runs its factory with its mutex held: a factory must not call shared() of the interface
// it builds, though it may call another's.
std::shared_ptr<DisplayProvider> DisplayProvider::shared() {
  return slot<DisplayProvider>().get();
}
// Callers still holding the earlier instance keep it alive through their shared_ptr; later
// shared() calls see the new one.
void DisplayProvider::setShared(std::shared_ptr<DisplayProvider> p) {
  slot<DisplayProvider>().set(std::move(p));
}

std::shared_ptr<WindowServer> WindowServer::shared() {
  return slot<WindowServer>().get();
}
void WindowServer::setShared(std::shared_ptr<WindowServer> s) {
  slot<WindowServer>().set(std::move(s));
}

std::shared_ptr<Workspace> Workspace::shared() { return slot<Workspace>().get(); }
void Workspace::setShared(std::shared_ptr<Workspace> w) {
  slot<Workspace>().set(std::move(w));
}

std::shared_ptr<ScreenGrabber> ScreenGrabber::shared() {
  return slot<ScreenGrabber>().get();
}
void ScreenGrabber::setShared(std::shared_ptr<ScreenGrabber> g) {
  slot<ScreenGrabber>().set(std::move(g));
}

std::shared_ptr<Clock> Clock::shared() { return clockSlot().get(); }
// Null here leaves no clock at all rather than bringing SystemClock back, since the slot then
// counts as set outright.
void Clock::setShared(std::shared_ptr<Clock> c) { clockSlot().set(std::move(c)); }

// Also drops the present instance, even one given to setShared(), so the next shared() builds
// anew.
void DisplayProvider::setFactory(std::function<std::shared_ptr<DisplayProvider>()> factory) {
  slot<DisplayProvider>().setFactory(std::move(factory));
}

void WindowServer::setFactory(std::function<std::shared_ptr<WindowServer>()> factory) {
  slot<WindowServer>().setFactory(std::move(factory));
}

void Workspace::setFactory(std::function<std::shared_ptr<Workspace>()> factory) {
  slot<Workspace>().setFactory(std::move(factory));
}

void ScreenGrabber::setFactory(std::function<std::shared_ptr<ScreenGrabber>()> factory) {
  slot<ScreenGrabber>().setFactory(std::move(factory));
}

std::shared_ptr<SecretStore> SecretStore::shared() { return slot<SecretStore>().get(); }
void SecretStore::setShared(std::shared_ptr<SecretStore> s) { slot<SecretStore>().set(std::move(s)); }
void SecretStore::setFactory(std::function<std::shared_ptr<SecretStore>()> factory) {
  slot<SecretStore>().setFactory(std::move(factory));
}

}  // namespace vm
