/*
 * Hands out the display records of a freshly read layout, in that layout's order; without an X
 * session the list is empty.
 */
#include "platform/x11/X11DisplayProvider.h"

#include "platform/x11/X11DisplayLayout.h"

namespace vm {

std::vector<PlatformDisplay> X11DisplayProvider::displays() const {
  auto session = X11Connection::shared().tryAcquire();
  if (!session) return {};
  std::vector<PlatformDisplay> result;
  const X11DisplayLayout layout = X11DisplayLayout::read(**session);
  for (const X11Display& display : layout.displays()) {
    result.push_back(display.info);
  }
  return result;
}

}  // namespace vm
