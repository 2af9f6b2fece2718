#pragma once
// Puts an agent's drawing on the live present-and-draw screens for the person to review. The
// present-and-draw controller implements it; the tool handler holds one when the process has
// screens to show a drawing on, and none otherwise.
//
// Both calls are made on the main thread (the tool handler hands them over from its worker).
#include <QString>

#include "present/PresentSessionBundle.h"

namespace vm {

class DrawingReviewOpener {
 public:
  virtual ~DrawingReviewOpener() = default;
  // Whether a screen is reachable now to show a drawing on.
  virtual bool canOpen() const = 0;
  // Shows the drawing in review mode; its pictures are read from `folder`, and the person's
  // review is sent back into that folder.
  virtual void openForReview(const PresentSessionBundle& bundle, const QString& folder) = 0;
};

}  // namespace vm
