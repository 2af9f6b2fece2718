#pragma once
// The state a submit works on, copied from the annotate state when the submit starts. The
// overlay may open a new pass while the submit runs; the submit's files, texts and clipboard
// stay those of the pass that was submitted.
#include <optional>
#include <vector>

#include "annotate/Marker.h"
#include "core/Annotation.h"
#include "core/SendTarget.h"

namespace vm {

class MarkerManager;

struct SubmittedPass {
  std::vector<Marker> markers;
  std::vector<Annotation> annotations;
  bool spotlightMode = false;
  bool ocrMode = false;
  bool imageMode = false;
  bool directSendMode = false;
  std::optional<SendTarget> currentSendTarget;
  double spotlightSigma = 18.0;

  static SubmittedPass of(const MarkerManager& manager);
  // Direct send runs only with the mode on and a target chosen.
  std::optional<SendTarget> directSendTarget() const {
    return directSendMode ? currentSendTarget : std::nullopt;
  }
};

}  // namespace vm
