#pragma once
// The submit pipeline of annotate mode: takes the annotate state as it is when Return is pressed,
// hides the overlay, captures each display with regions one after another, writes the session's
// images, texts and manifest, and delivers the result (clipboard or direct send). Main thread;
// the heavy steps run on workers and are awaited.
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "annotate/DisplayRendering.h"
#include "annotate/Marker.h"
#include "annotate/OverlayHider.h"
#include "annotate/SubmitResult.h"
#include "core/PasteDriver.h"

namespace vm {

class MarkerManager;
class StorageManager;

class SnapshotSubmitter {
 public:
  // `storage` holds the session folders it writes and outlives the submitter.
  SnapshotSubmitter(MarkerManager& state, StorageManager& storage);

  // Nothing when there are no markers or a submit is already running. Works on a copy of the
  // state taken when it starts. `capturesTaken` runs on the main thread once every display has
  // been captured: from then on the screen may show that the submit is still working.
  QCoro::Task<std::optional<SubmitResult>> submit(std::function<void()> capturesTaken = {});
  bool isSubmitting() const { return submitting_; }
  // What the submit action calls once a submit has returned: clears the state, unless the
  // overlay opened a new pass while the submit ran (that pass's regions stay).
  void clearSubmittedPass();

  // The overlay to hide before capturing; not owned. None: nothing is hidden.
  void setOverlayHider(OverlayHider* hider) { overlayHider_ = hider; }
  using PasteDriverFactory = std::function<std::shared_ptr<PasteDriver>()>;
  // Makes the paste driver of each direct send (the platform driver unless replaced).
  void setPasteDriverFactory(PasteDriverFactory factory) { pasteDriverFactory_ = std::move(factory); }
  // The spotlight blur of the display rendering (SpotlightBlur unless replaced).
  void setSpotlightBlur(DisplayRendering::Blur blur) { spotlightBlur_ = std::move(blur); }

  // The text of "ocr.txt": one section per region with recognized text, in index order.
  static QString aggregateOcrText(const std::vector<Marker>& markers);

 private:
  MarkerManager& state_;
  StorageManager& storage_;
  std::optional<uint64_t> submittedPass_;
  bool submitting_ = false;
  OverlayHider* overlayHider_ = nullptr;
  PasteDriverFactory pasteDriverFactory_;
  DisplayRendering::Blur spotlightBlur_;
};

}  // namespace vm
