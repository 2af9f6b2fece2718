/*
 * Copies the annotate state field by field without a lock; submit calls it before its first
 * co_await, so no pass change falls in between.
 */
#include "annotate/SubmittedPass.h"

#include "annotate/MarkerManager.h"

namespace vm {

SubmittedPass SubmittedPass::of(const MarkerManager& manager) {
  SubmittedPass pass;
  pass.markers = manager.markers();
  pass.annotations = manager.annotations();
  pass.spotlightMode = manager.spotlightMode();
  pass.ocrMode = manager.ocrMode();
  pass.imageMode = manager.imageMode();
  pass.directSendMode = manager.directSendMode();
  // Kept with the mode off too; directSendTarget() then returns nothing.
  pass.currentSendTarget = manager.currentSendTarget();
  pass.spotlightSigma = manager.spotlightSigma();
  return pass;
}

}  // namespace vm
