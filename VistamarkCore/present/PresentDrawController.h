#pragma once
// Runs present-and-draw mode: one canvas per screen plus the floating toolbar, drawing or
// click-through, review of an agent's drawing, saving (a new session, or review feedback into
// the session the drawing came from), reopening saved drawings, picking an image to place and
// deleting marks. The single owner of the drawing model; the canvases and the toolbar read it
// and ask the controller to refresh and redraw after they change it.
//
// Built once at the composition root and handed to the shell (toggles) and to whoever reopens
// drawings. Main thread only; the save tasks come back to the main thread and find the
// controller through a guarded pointer.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "present/PresentDrawModel.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSnapshot.h"
#include "present/SavedDrawing.h"

namespace vm {

class KeyboardShortcuts;
class PresentCanvasWindow;
class PresentPalettePanel;
class StorageManager;

class PresentDrawController : public QObject {
  Q_OBJECT

 public:
  // Writes a new session of the marks (PresentSnapshot::save by default).
  using Saver = std::function<QCoro::Task<std::optional<SnapshotResult>>(
      std::vector<Annotation>, TimestampMap, uint32_t fallbackDisplayId)>;
  // Rewrites a reviewed session folder with the marks (PresentSnapshot's review steps by default).
  using FeedbackSender = std::function<QCoro::Task<>(std::vector<Annotation>, QString dir,
                                                     std::optional<QString> title)>;
  // Shows the image file dialog without blocking and calls back once with the chosen image
  // (a null image when cancelled or unreadable).
  using ImageDialog = std::function<void(std::function<void(QImage)>)>;
  // The drawings the toolbar's Load menu offers, newest first (the History's scan, given by the
  // composition root: the History sits above this layer).
  using SavedDrawingsSource = std::function<std::vector<SavedDrawing>()>;
  // How many of the newest stored sessions (of every kind) the Load menu looks at.
  static constexpr int kLoadMenuSessionLimit = 30;

  // `storage` holds the sessions it saves and `shortcuts` names the toolbar's keys; both
  // outlive the controller.
  PresentDrawController(StorageManager& storage, KeyboardShortcuts& shortcuts);
  ~PresentDrawController() override;

  static constexpr double kLoadFailureToastSeconds = 4.0;
  static QString loadFailureTitle() { return QStringLiteral("Couldn't open that session for drawing"); }
  static QString imageDialogMessage() { return QStringLiteral("Choose an image to place on screen"); }

  bool isActive() const { return !canvasWindows_.empty(); }
  PresentDrawModel& model() const { return *model_; }
  std::shared_ptr<PresentDrawModel> sharedModel() const { return model_; }
  const std::vector<PresentCanvasWindow*>& canvasWindows() const { return canvasWindows_; }
  PresentPalettePanel* palettePanel() const { return palettePanel_; }
  const std::optional<QString>& loadedSessionDir() const { return loadedSessionDir_; }
  const std::optional<QString>& reviewName() const { return reviewName_; }
  bool isSaving() const { return isSaving_; }
  bool isPickingImage() const { return isPickingImage_; }

  // exit() when open, else opens the mode.
  void toggle();
  // Takes the canvases and the toolbar off the screen and forgets the drawing; mode and tool stay.
  void exit();
  // Drawing and click-through swap, open or not; toggleModeIfActive() only while open.
  void toggleMode();
  void toggleModeIfActive();
  // Reviewing flips; entering review picks the text tool.
  void toggleReview();
  // No marks, not reviewing, no session folder; mode, tool, colour and width stay.
  void clearStrokes();
  // Sends review feedback into the known session folder while reviewing, else writes a new
  // session. Ignored while a save runs or when the mode is closed.
  void saveSnapshot();
  // Deletes the selected mark, else the last one not flagged removed (review flags agent marks).
  void removeSelectedOrLast();
  // Every canvas repaints.
  void redrawAll();
  // The toolbar re-marks its palette and retitles its buttons.
  void refreshToolbar();
  // Gives the toolbar the keyboard (after a text field on a canvas closes, after a mode change).
  void focusToolbar();
  // Shows the image dialog (one at a time) above the canvases; the completion gets the image,
  // or a null image. A second request while the dialog is up is dropped without a call.
  void pickImage(std::function<void(QImage)> completion);
  // Puts a stored drawing on the live screens, opening the mode when closed. `imageBaseDir` is
  // the folder its pictures are read from and becomes the known session folder.
  void load(const PresentSessionBundle& bundle, const std::optional<QString>& imageBaseDir,
            bool enterReview);
  // Reads and opens "session.json" of the folder; a notice when it cannot be read.
  void loadSession(const QString& dir);

  void setSaver(Saver saver) { saver_ = std::move(saver); }
  void setFeedbackSender(FeedbackSender sender) { feedbackSender_ = std::move(sender); }
  void setImageDialog(ImageDialog dialog) { imageDialog_ = std::move(dialog); }
  void setSavedDrawings(SavedDrawingsSource source) { savedDrawings_ = std::move(source); }
  std::vector<SavedDrawing> savedDrawings() const {
    return savedDrawings_ ? savedDrawings_() : std::vector<SavedDrawing>{};
  }

 private:
  void show();
  void applyMode();
  uint32_t targetDisplayID() const;
  void closeWindows();
  static QCoro::Task<> runSave(QPointer<PresentDrawController> self, Saver saver,
                               std::vector<Annotation> annotations, TimestampMap timestamps,
                               uint32_t fallbackDisplayId, uint64_t generation);
  static QCoro::Task<> runFeedback(QPointer<PresentDrawController> self, FeedbackSender sender,
                                   std::vector<Annotation> annotations, QString dir,
                                   std::optional<QString> title);

  std::shared_ptr<PresentDrawModel> model_;
  KeyboardShortcuts& shortcuts_;
  std::vector<PresentCanvasWindow*> canvasWindows_;
  PresentPalettePanel* palettePanel_ = nullptr;
  std::optional<QString> loadedSessionDir_;
  std::optional<QString> reviewName_;
  bool isSaving_ = false;
  bool isPickingImage_ = false;
  Saver saver_;
  FeedbackSender feedbackSender_;
  ImageDialog imageDialog_;
  SavedDrawingsSource savedDrawings_;
};

}  // namespace vm
