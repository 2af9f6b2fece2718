#pragma once
// The keys of the annotate overlay, written down once. The keys were first chosen by their
// positions on an ANSI keyboard; here they are Qt keys, so a letter follows the layout's letter.
// Modifiers are not looked at: Shift-Tab (Qt's Backtab) moves forward like Tab. The keypad's
// Enter is not mapped. Delete acts as Backspace: the hint says "Delete to undo", and on a PC
// keyboard the key labelled Delete is the forward delete.
#include <optional>

namespace vm {

enum class OverlayKeyAction {
  submit,          // Return
  cancel,          // Escape
  deleteLast,      // Backspace, Delete
  toggleMarkup,    // M
  toggleSpotlight, // B
  toggleOcr,       // O
  toggleImage,     // I
  toggleSend,      // S
  nextTarget,      // Tab, Shift-Tab, D, Right
  previousTarget,  // A, Left
};

class OverlayKeyMap {
 public:
  OverlayKeyMap() = delete;
  // The action of a Qt key (Qt::Key), none for a key the overlay leaves alone.
  static std::optional<OverlayKeyAction> action(int qtKey);
};

}  // namespace vm
