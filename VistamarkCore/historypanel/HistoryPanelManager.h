#pragma once
// The floating History panel: made the first time it is shown, kept for the rest of the process
// (closing only hides it), shown and hidden on request. The composition root builds the one the
// application uses. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "historypanel/HistoryView.h"
#include "historypanel/PresentSessionLoader.h"

namespace vm {

class SendTargets;
class StorageManager;

class HistoryPanelManager {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 700;

  // The stores the panel's list reads and acts on; they outlive the panel.
  HistoryPanelManager(StorageManager& storage, SendTargets& sendTargets)
      : storage_(storage), sendTargets_(sendTargets) {}

  // Hides the panel when it is visible, shows it otherwise.
  void toggle();
  // Brings the panel to the front, making it (centred) the first time.
  void show();
  void hide();

  // What the composition root gives the panel: showing a folder in the file manager, and
  // present-and-draw's loader for "Reopen on screen" (none until it is in the build).
  void setFolderOpener(FolderOpener opener);
  void setPresentSessionLoader(std::shared_ptr<PresentSessionLoader> loader);

  QWidget* window() const { return window_; }
  HistoryView* view() const { return view_; }

 private:
  StorageManager& storage_;
  SendTargets& sendTargets_;
  FolderOpener folderOpener_;
  std::shared_ptr<PresentSessionLoader> presentSessions_;
  QPointer<QWidget> window_;
  QPointer<HistoryView> view_;
};

}  // namespace vm
