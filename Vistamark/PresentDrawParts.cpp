#include "PresentDrawParts.h"

#include "history/SavedPresentDrawings.h"

namespace vm {

std::shared_ptr<PresentDrawController> makePresentDrawController() {
  auto controller = std::make_shared<PresentDrawController>();
  controller->setSavedDrawings(
      [] { return savedPresentDrawings(PresentDrawController::kLoadMenuSessionLimit); });
  return controller;
}

}  // namespace vm
