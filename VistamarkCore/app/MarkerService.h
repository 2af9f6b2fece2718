#pragma once
// What the shell needs of annotate mode's state: the marker count for the status menu, clearing,
// and the image-clipboard setting restored at start-up.
#include <functional>

namespace vm {

class MarkerService {
 public:
  virtual ~MarkerService() = default;
  virtual int markerCount() const = 0;
  virtual void clearAll() = 0;
  virtual void restoreImageMode() = 0;
  // `changed` runs on the main thread whenever the marker count changes, so the status menu can
  // be rebuilt even where the tray host never announces that the menu opens.
  virtual void setMarkersChangedHandler(std::function<void()> changed) = 0;
};

}  // namespace vm
