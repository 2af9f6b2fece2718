// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/KeySynthesizer.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<KeySynthesizer>& slot() {
  static SharedSlot<KeySynthesizer> instance;
  return instance;
}
}  // namespace

std::shared_ptr<KeySynthesizer> KeySynthesizer::shared() { return slot().get(); }
void KeySynthesizer::setShared(std::shared_ptr<KeySynthesizer> keySynthesizer) { slot().set(std::move(keySynthesizer)); }

void KeySynthesizer::setFactory(std::function<std::shared_ptr<KeySynthesizer>()> factory) {
  slot().setFactory(std::move(factory));
}

}  // namespace vm
