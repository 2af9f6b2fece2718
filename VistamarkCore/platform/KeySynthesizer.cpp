// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/KeySynthesizer.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<KeySynthesizer>& keySynthesizerSlot() {
  static SharedSlot<KeySynthesizer> instance;
  return instance;
}
}  // namespace

std::shared_ptr<KeySynthesizer> KeySynthesizer::shared() { return keySynthesizerSlot().get(); }
void KeySynthesizer::setShared(std::shared_ptr<KeySynthesizer> keySynthesizer) { keySynthesizerSlot().set(std::move(keySynthesizer)); }

void KeySynthesizer::setFactory(std::function<std::shared_ptr<KeySynthesizer>()> factory) {
  keySynthesizerSlot().setFactory(std::move(factory));
}

}  // namespace vm
