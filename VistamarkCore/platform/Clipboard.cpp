// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/Clipboard.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<Clipboard>& clipboardSlot() {
  static SharedSlot<Clipboard> instance;
  return instance;
}
}  // namespace

std::shared_ptr<Clipboard> Clipboard::shared() { return clipboardSlot().get(); }
void Clipboard::setShared(std::shared_ptr<Clipboard> clipboard) { clipboardSlot().set(std::move(clipboard)); }

void Clipboard::setFactory(std::function<std::shared_ptr<Clipboard>()> factory) {
  clipboardSlot().setFactory(std::move(factory));
}

}  // namespace vm
