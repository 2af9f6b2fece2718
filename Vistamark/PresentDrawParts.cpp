/*
 * Builds the present-and-draw controller and connects its list of saved drawings to storage.
 */
#include "PresentDrawParts.h"

#include "history/SavedPresentDrawings.h"

namespace vm {

std::shared_ptr<PresentDrawController> makePresentDrawController(StorageManager& storage,
                                                                KeyboardShortcuts& shortcuts) {
  auto controller = std::make_shared<PresentDrawController>(storage, shortcuts);
  // Storage is captured by reference, so it must outlive the controller.
  controller->setSavedDrawings(
      [&storage] { return savedPresentDrawings(storage, PresentDrawController::kLoadMenuSessionLimit); });
  return controller;
}

}  // namespace vm
