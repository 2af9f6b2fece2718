#pragma once
// A modal dialog of the app stands above the app's own floating panels (History stays above
// normal windows, so a dialog at the normal level would open half under it): the dialog joins
// their level while it is open. Call before showing it.
class QWidget;

namespace vm {

struct DialogLevel {
  static void aboveFloatingPanels(QWidget& dialog);
};

}  // namespace vm
