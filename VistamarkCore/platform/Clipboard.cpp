// The shared instance: the real backend by default, a fake in tests.
#include "platform/Clipboard.h"

#include "platform/SharedSlot.h"
#include "platform/x11/QtClipboard.h"

namespace vm {
namespace {
SharedSlot<Clipboard>& slot() {
  static SharedSlot<Clipboard> instance([] { return std::make_shared<QtClipboard>(); });
  return instance;
}
}  // namespace

std::shared_ptr<Clipboard> Clipboard::shared() { return slot().get(); }
void Clipboard::setShared(std::shared_ptr<Clipboard> clipboard) { slot().set(std::move(clipboard)); }

}  // namespace vm
