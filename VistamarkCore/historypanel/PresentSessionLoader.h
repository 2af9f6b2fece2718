#pragma once
// What the History panel needs of present-and-draw mode: putting a stored drawing back on the
// live screen. The composition root hands present-and-draw's implementation to the History panel
// (HistoryPanelManager::setPresentSessionLoader); without one, reopening a session only tells the
// person that drawing is not available.
#include <QString>

#include "present/PresentSessionBundle.h"

namespace vm {

class PresentSessionLoader {
 public:
  virtual ~PresentSessionLoader() = default;
  // Shows the drawing of `bundle` on the live screen; image marks read their pictures from
  // `imageBaseDir`. With `enterReview` false the drawing opens for drawing, not for review.
  virtual void load(const PresentSessionBundle& bundle, const QString& imageBaseDir, bool enterReview) = 0;
};

}  // namespace vm
