#pragma once
// The annotate overlay of the current pass: one panel per screen (primary first; the first takes
// the keyboard), opened and closed here. The shell toggles it from the hotkey and the status
// menu; a submit hides it through the OverlayHider it registers with the annotate state. Built
// once by the application (Vistamark/) with the state it shows. Main thread only.
#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

#include "annotate/OverlayHider.h"

namespace vm {

class MarkerManager;
class OverlayWindow;
class SendTargets;

class OverlayController {
 public:
  OverlayController(std::shared_ptr<MarkerManager> markerManager, SendTargets& sendTargets);
  ~OverlayController();

  const std::vector<OverlayWindow*>& overlayWindows() const { return overlayWindows_; }
  MarkerManager& markerManager() const { return *markerManager_; }

  // Opens one panel per display and resets the pass; nothing when already open.
  void showOverlay();
  // Takes every panel off the screen and marks the overlay inactive; markers and markup stay.
  void hideOverlay();
  // clearAll(), then hideOverlay().
  void cancelOverlay();
  // Open when closed; when open, submit with markers, else cancel. Nothing while a submit runs.
  void toggleOverlay();

  // hideOverlay(), then a round trip to the window system, so the panels are unmapped on return.
  QCoro::Task<> hideOverlayAndSync();

 private:
  // What the submit calls: hides and waits until the X server has unmapped the panels.
  class Hider : public OverlayHider {
   public:
    explicit Hider(OverlayController& controller) : controller_(controller) {}
    QCoro::Task<> hideOverlay() override;

   private:
    OverlayController& controller_;
  };

  std::vector<OverlayWindow*> overlayWindows_;
  std::shared_ptr<MarkerManager> markerManager_;
  SendTargets& sendTargets_;
  Hider hider_{*this};
};

}  // namespace vm
