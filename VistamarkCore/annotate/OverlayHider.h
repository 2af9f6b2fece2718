#pragma once
// What a submit needs of the overlay: take it off the screen before the displays are captured.
// The overlay controller implements it; tests use a fake.
#include <QCoro/QCoroTask>

namespace vm {

class OverlayHider {
 public:
  virtual ~OverlayHider() = default;
  // Closes every overlay window and marks the overlay inactive. Runs on the main thread and
  // ends only once the windows are really unmapped, so no capture can see them.
  virtual QCoro::Task<> hideOverlay() = 0;
};

}  // namespace vm
