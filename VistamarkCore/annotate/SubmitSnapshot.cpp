/*
 * Reads a manager's regions, annotations and settings one after another into a single returned
 * value; the manager is not changed.
 */
#include "annotate/SubmitSnapshot.h"

#include "annotate/MarkerManager.h"

namespace vm {

SubmitSnapshot SubmitSnapshot::of(const MarkerManager& manager) {
  SubmitSnapshot snapshot;
  snapshot.markers = manager.markers();
  snapshot.annotations = manager.annotations();
  snapshot.spotlightMode = manager.spotlightMode();
  snapshot.ocrMode = manager.ocrMode();
  snapshot.imageMode = manager.imageMode();
  snapshot.directSendMode = manager.directSendMode();
  // Read even when directSendMode is false, so a target may come with the mode off.
  snapshot.currentSendTarget = manager.currentSendTarget();
  snapshot.spotlightSigma = manager.spotlightSigma();
  return snapshot;
}

}  // namespace vm
