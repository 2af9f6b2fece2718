#pragma once
// What the shell needs of the annotate overlay.
namespace vm {

class OverlayService {
 public:
  virtual ~OverlayService() = default;
  // Opens the overlay on every screen; when open, submits its markers, or closes it without any.
  virtual void toggleOverlay() = 0;
  // Whether the overlay covers the screens, or its submit is still capturing them.
  virtual bool isOpen() const { return false; }
};

}  // namespace vm
