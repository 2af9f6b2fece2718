#include "platform/x11/X11Backends.h"

#include <memory>

#include "platform/x11/X11NativeWindowControl.h"

namespace vm {

void installX11Backends() {
  NativeWindowControl::setShared(std::make_shared<X11NativeWindowControl>());
}

}  // namespace vm
