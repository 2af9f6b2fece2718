// The stored form of a global shortcut, as read from the preferences; what it accepts must read
// back the same from its own stored form.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/KeyboardShortcut.h"
#include "core/Preferences.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Shortcuts live in the preferences object, under their own key.
  auto values = vm::Preferences::parse(glimmerpad_fuzz::bytesOf(data, size));
  if (!values) return 0;
  for (const auto& [key, value] : values->items()) {
    auto shortcut = vm::KeyboardShortcut::fromJson(value);
    if (!shortcut) continue;
    (void)shortcut->displayText();
    auto again = vm::KeyboardShortcut::fromJson(shortcut->toJson());
    if (!again || !(*again == *shortcut)) std::abort();
  }
  return 0;
}
