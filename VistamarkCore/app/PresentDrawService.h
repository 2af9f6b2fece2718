#pragma once
// What the shell needs of present-and-draw mode.
namespace vm {

class PresentDrawService {
 public:
  virtual ~PresentDrawService() = default;
  // Opens present-and-draw mode, or exits it when open.
  virtual void toggle() = 0;
  // Switches between drawing and click-through while open; nothing when closed.
  virtual void toggleModeIfActive() = 0;
  // Whether the mode covers the screens, or its snapshot is still capturing them.
  virtual bool isOpen() const { return false; }
};

}  // namespace vm
