#pragma once
// The annotate overlay of the current pass: one panel per screen (primary first; the first takes
// the keyboard), opened and closed here, and the mirroring of a mode change to every screen's
// toolbar. The shell toggles it from the hotkey and the status menu; a submit hides it through
// the OverlayHider it registers with the shared MarkerManager. Main thread only.
#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

#include "annotate/OverlayHider.h"
#include "app/OverlayService.h"

namespace vm {

class MarkerManager;
class OverlayWindow;

class OverlayController : public OverlayService {
 public:
  static OverlayController& shared();
  // The same instance, for the shell's service table.
  static std::shared_ptr<OverlayController> sharedPointer();

  const std::vector<OverlayWindow*>& overlayWindows() const { return overlayWindows_; }
  MarkerManager& markerManager() const { return markerManager_; }

  // Opens one panel per display and resets the pass; nothing when already open.
  void showOverlay();
  void applySpotlightToAll(bool on);
  void applyOcrToAll(bool on);
  void applyImageToAll(bool on);
  void applySendToAll(bool on);
  void applyMarkupToAll(bool on);
  // Takes every panel off the screen and marks the overlay inactive; markers and markup stay.
  void hideOverlay();
  // clearAll(), then hideOverlay().
  void cancelOverlay();
  // Open when closed; when open, submit with markers, else cancel. Nothing while a submit runs.
  void toggleOverlay() override;

  // hideOverlay(), then a round trip to the X server, so the panels are unmapped on return.
  QCoro::Task<> hideOverlayAndSync();

 private:
  explicit OverlayController(MarkerManager& markerManager);

  // What the submit calls: hides and waits until the X server has unmapped the panels.
  class Hider : public OverlayHider {
   public:
    explicit Hider(OverlayController& controller) : controller_(controller) {}
    QCoro::Task<> hideOverlay() override;

   private:
    OverlayController& controller_;
  };

  std::vector<OverlayWindow*> overlayWindows_;
  MarkerManager& markerManager_;
  Hider hider_{*this};
};

}  // namespace vm
