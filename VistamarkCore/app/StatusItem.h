#pragma once
// The application's permanent presence: a tray icon whose menu is rebuilt from the status-menu
// model. It is rebuilt when it is about to open and also whenever the state it shows changes,
// because some tray hosts never announce that the menu opens. A left click opens it too.
#include <QObject>

#include <functional>
#include <memory>

#include "app/StatusMenuModel.h"

class QMenu;
class QSystemTrayIcon;

namespace vm {

class StatusItem : public QObject {
  Q_OBJECT

 public:
  // `snapshot` gives the state to show; `perform` runs a chosen entry.
  StatusItem(std::function<StatusMenuState()> snapshot,
             std::function<void(const StatusMenuEntry&)> perform, QObject* parent = nullptr);
  ~StatusItem() override;

  // Pin while idle, red record glyph while recording.
  void setRecording(bool recording);
  bool showsRecording() const { return recording_; }

  // Rebuilds the menu from a fresh snapshot, unless it is open: an open menu stays the snapshot
  // it was opened with.
  void refresh();
  // Opens the menu at the pointer (what a left click on the icon does).
  void popUpMenu();
  // What the icon says when the pointer rests on it; empty for nothing.
  void setToolTip(const QString& text);

  QMenu* menu() const { return menu_.get(); }
  QSystemTrayIcon* trayIcon() const { return tray_; }

 protected:
  // The menu's key equivalents (Ctrl+, and Ctrl+Q) while it is open: a pop-up menu of its own
  // takes only arrows, Return and mnemonics.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  std::function<StatusMenuState()> snapshot_;
  std::function<void(const StatusMenuEntry&)> perform_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* tray_ = nullptr;
  bool recording_ = false;
};

}  // namespace vm
