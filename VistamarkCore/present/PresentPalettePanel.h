#pragma once
// The floating toolbar of present-and-draw mode, above the canvases near the bottom of the main
// screen: the markup palette (tools, colours, widths) and six buttons: mode (drawing or
// click-through), review, Load (a menu of saved drawings), Save (Send in review), Clear and
// Exit. It is the mode's keyboard window (see PalettePanelContentView). Everything it shows is
// derived from the model and the controller in refreshModeButton().
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "present/SavedDrawing.h"
#include "widgets/UnmanagedPanel.h"

class QMenu;
class QPushButton;

namespace vm {

class FirstMouseButton;
class MarkupPalette;
class PalettePanelContentView;
class KeyboardShortcuts;
class PresentDrawController;

class PresentPalettePanel : public UnmanagedPanel {
  Q_OBJECT

 public:
  static constexpr int kHeight = 56;
  // The panel's bottom edge sits this far above the main screen's bottom edge.
  static constexpr int kBottomGap = 90;
  static constexpr int kFlashMs = 1100;

  // `shortcuts` names the mode button's key and outlives the panel.
  PresentPalettePanel(PresentDrawController& controller, KeyboardShortcuts& shortcuts);

  MarkupPalette* palette() const { return palette_; }
  PalettePanelContentView* contentView() const { return contentView_; }
  FirstMouseButton* modeButton() const { return modeButton_; }
  FirstMouseButton* reviewButton() const { return reviewButton_; }
  FirstMouseButton* saveButton() const { return saveButton_; }
  FirstMouseButton* clearButton() const { return clearButton_; }
  FirstMouseButton* exitButton() const { return exitButton_; }

  // Titles, tints, backgrounds and tooltips from the model and the controller.
  void refreshModeButton();
  // "Saved ✓" on green for a moment, then the normal title again.
  void flashSave();
  // Makes the panel the keyboard's window and raises it above the canvases.
  void takeKeyboard();

  // The Load menu's items: one per saved drawing the controller lists, or the one disabled
  // "No saved drawings yet". Each enabled item carries its folder as data.
  QMenu* buildLoadMenu();
  static QString loadMenuTitle(const SavedDrawing& drawing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadTapped();

  PresentDrawController& controller_;
  KeyboardShortcuts& shortcuts_;
  PalettePanelContentView* contentView_ = nullptr;
  MarkupPalette* palette_ = nullptr;
  FirstMouseButton* modeButton_ = nullptr;
  FirstMouseButton* reviewButton_ = nullptr;
  FirstMouseButton* loadButton_ = nullptr;
  FirstMouseButton* saveButton_ = nullptr;
  FirstMouseButton* clearButton_ = nullptr;
  FirstMouseButton* exitButton_ = nullptr;
  QPointer<QMenu> loadMenu_;
  bool flashing_ = false;
  int flashCount_ = 0;
};

}  // namespace vm
