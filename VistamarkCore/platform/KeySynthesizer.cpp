// The shared instance: the real backend by default, a fake in tests.
#include "platform/KeySynthesizer.h"

#include "platform/SharedSlot.h"
#include "platform/x11/X11KeySynthesizer.h"

namespace vm {
namespace {
SharedSlot<KeySynthesizer>& slot() {
  static SharedSlot<KeySynthesizer> instance([] { return std::make_shared<X11KeySynthesizer>(); });
  return instance;
}
}  // namespace

std::shared_ptr<KeySynthesizer> KeySynthesizer::shared() { return slot().get(); }
void KeySynthesizer::setShared(std::shared_ptr<KeySynthesizer> keySynthesizer) { slot().set(std::move(keySynthesizer)); }

}  // namespace vm
