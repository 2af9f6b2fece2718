/*
 * Runs the present-and-draw mode: opens one canvas per display plus the toolbar, keeps them in
 * step with one shared model, and saves, reviews or reloads the drawing. State changes go to the
 * model first and are then pushed to the windows through applyMode, refreshToolbar and redrawAll.
 * Saving and feedback run as coroutines, and picking an image ends in a callback; each checks that
 * the controller still exists before touching it. The remembered session folder decides whether a
 * save in review stores a drawing or sends feedback.
 */
#include "present/PresentDrawController.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <algorithm>

#include "widgets/MarkupPalette.h"
#include "widgets/ToastWindow.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"
#include "present/ImageFileDialog.h"
#include "present/PresentCanvasWindow.h"
#include "present/PresentPalettePanel.h"
#include "core/SessionFile.h"
#include "present/PresentSessionFiles.h"

namespace vm {

namespace {

// The marks, folder and title are taken by value because the coroutine outlives its caller's
// arguments once it suspends. Storage is only referenced and must live until the coroutine ends.
// The captures have to finish first, since finishReview takes their result.
QCoro::Task<> sendFeedbackWithSnapshot(StorageManager& storage, std::vector<Annotation> annotations, QString dir,
                                       std::optional<QString> title) {
  CaptureList fresh = co_await PresentSnapshot::captureMissingFeedbackCleans(annotations, dir);
  PresentSnapshot::finishReview(storage, annotations, dir, title, fresh);
}

}  // namespace

PresentDrawController::PresentDrawController(StorageManager& storage, KeyboardShortcuts& shortcuts)
    : model_(std::make_shared<PresentDrawModel>()),
      shortcuts_(shortcuts),
      saver_([&storage](std::vector<Annotation> annotations, TimestampMap timestamps, uint32_t fallbackDisplayId) {
        return PresentSnapshot::save(storage, std::move(annotations), std::move(timestamps), fallbackDisplayId);
      }),
      feedbackSender_([&storage](std::vector<Annotation> annotations, QString dir, std::optional<QString> title) {
        return sendFeedbackWithSnapshot(storage, std::move(annotations), std::move(dir), std::move(title));
      }),
      imageDialog_([](std::function<void(QImage)> done) {
        ImageFileDialog::open(imageDialogMessage(), std::move(done));
      }) {}

PresentDrawController::~PresentDrawController() {
  // At process exit the application may already have taken its windows down with it.
  if (!QCoreApplication::instance()) return;
  // Now, not later: the windows call back into this controller.
  for (auto* window : std::exchange(canvasWindows_, {})) delete window;
  delete std::exchange(palettePanel_, nullptr);
}

void PresentDrawController::toggle() {
  if (isActive()) {
    exit();
  } else {
    show();
  }
}

// Starts with an empty drawing and the arrow tool. The folder and name of an earlier session are
// forgotten, so the first save cannot go into it.
void PresentDrawController::show() {
  if (isActive()) return;
  model_->clear();
  model_->setMode(DrawMode::draw);
  model_->setCurrentTool(AnnotationTool::arrow);
  loadedSessionDir_.reset();
  reviewName_.reset();
  model_->setReviewing(false);

  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  for (const auto& display : displays) {
    auto* window = new PresentCanvasWindow(display, *this);
    // Shown before applyMode, because setIgnoresMouseEvents can set the input flag only once the
    // native window exists.
    window->show();
    window->raise();
    canvasWindows_.push_back(window);
  }
  // Without a screen there is nothing to draw on: the mode stays closed, with no toolbar.
  if (canvasWindows_.empty()) return;
  // There is no toolbar yet, so this sets up the canvases alone. Without a compositor it also
  // captures the screen, which therefore happens before the toolbar is created.
  applyMode();
  palettePanel_ = new PresentPalettePanel(*this, shortcuts_);
  palettePanel_->takeKeyboard();
}

// Does nothing when no window is open. The members are emptied at once, although the windows
// themselves live on until the event loop deletes them.
void PresentDrawController::closeWindows() {
  auto windows = std::exchange(canvasWindows_, {});
  for (auto* window : windows) {
    window->hide();
    // Later: the event being handled may belong to one of them.
    window->deleteLater();
  }
  if (auto* panel = std::exchange(palettePanel_, nullptr)) {
    panel->hide();
    panel->deleteLater();
  }
}

void PresentDrawController::exit() {
  closeWindows();
  model_->clear();
  loadedSessionDir_.reset();
  reviewName_.reset();
  model_->setReviewing(false);
}

// Pushes the model's mode to the windows, so callers change the model first. It also returns the
// keyboard to the toolbar, which holds the mode's keys in both modes.
void PresentDrawController::applyMode() {
  const bool passThrough = model_->mode() == DrawMode::passThrough;
  for (auto* window : canvasWindows_) {
    window->setIgnoresMouseEvents(passThrough);
    window->setPassThrough(passThrough);
  }
  if (palettePanel_) {
    palettePanel_->refreshModeButton();
    palettePanel_->takeKeyboard();
  }
  redrawAll();
}

void PresentDrawController::toggleMode() {
  model_->toggleMode();
  applyMode();
}

void PresentDrawController::toggleModeIfActive() {
  if (isActive()) toggleMode();
}

// Entering review selects the text tool; leaving it keeps whatever tool is current.
void PresentDrawController::toggleReview() {
  model_->setReviewing(!model_->isReviewing());
  if (model_->isReviewing()) model_->setCurrentTool(AnnotationTool::text);
  refreshToolbar();
  redrawAll();
}

// Unlike exit, this leaves the windows open. Forgetting the folder makes the next save store a new
// drawing instead of sending feedback to the old session.
void PresentDrawController::clearStrokes() {
  model_->clear();
  loadedSessionDir_.reset();
  reviewName_.reset();
  model_->setReviewing(false);
  refreshToolbar();
  redrawAll();
}

void PresentDrawController::refreshToolbar() {
  if (!palettePanel_) return;
  palettePanel_->palette()->refresh();
  palettePanel_->refreshModeButton();
}

void PresentDrawController::focusToolbar() {
  if (palettePanel_) palettePanel_->takeKeyboard();
}

void PresentDrawController::redrawAll() {
  for (auto* window : canvasWindows_) window->redraw();
  // A canvas re-shown after its shape was empty comes up above the toolbar.
  if (palettePanel_ && palettePanel_->isVisible()) palettePanel_->raise();
}

// Picks the display for the save's fallback id: the one under the toolbar's centre, otherwise the
// first in the list, or 0 when there is none.
uint32_t PresentDrawController::targetDisplayID() const {
  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  if (displays.empty()) return 0;
  if (palettePanel_) {
    // The toolbar's screen: where its centre lies, in global points.
    const QPointF centre = palettePanel_->geometry().center();
    // Converting an empty rectangle shows where the global origin lies in window coordinates. If
    // that is (-100, 0), a centre at (500, 40) becomes (600, 40) in global points.
    const QPointF origin = QPointF(UnmanagedPanel::qtGeometryOf(QRectF()).topLeft());
    for (const auto& display : displays)
      if (rectContains(display.frame, centre - origin)) return display.id;
  }
  return displays.front().id;
}

void PresentDrawController::saveSnapshot() {
  // One save runs at a time. A request made meanwhile is dropped, not queued; the coroutine clears
  // the flag when it ends.
  if (!isActive() || isSaving_) return;
  isSaving_ = true;
  if (palettePanel_) palettePanel_->flashSave();
  QPointer<PresentDrawController> self(this);
  // Feedback needs an existing folder. In review without one, the first save stores the drawing
  // and remembers its folder, and the next save sends the feedback.
  if (model_->isReviewing() && loadedSessionDir_) {
    runFeedback(self, feedbackSender_, model_->annotations(), *loadedSessionDir_, reviewName_);
  } else {
    runSave(self, saver_, model_->annotations(), model_->timestampsMs(), targetDisplayID(),
            model_->generation());
  }
}

// Everything is passed by value, the saver included, so the coroutine needs nothing from the
// controller while it waits.
QCoro::Task<> PresentDrawController::runSave(QPointer<PresentDrawController> self, Saver saver,
                                             std::vector<Annotation> annotations,
                                             TimestampMap timestamps, uint32_t fallbackDisplayId,
                                             uint64_t generation) {
  const std::optional<SnapshotResult> result =
      co_await saver(std::move(annotations), std::move(timestamps), fallbackDisplayId);
  // The controller may have been destroyed during the wait, so no member is touched before this
  // check.
  if (!self) co_return;
  // The folder belongs to the drawing that was saved: when another drawing was opened (or the
  // screen cleared) meanwhile, the drawing up now must not send its feedback into it.
  if (result && self->model_->generation() == generation) {
    self->loadedSessionDir_ = result->dir;
    self->reviewName_ = result->appName;
    if (self->palettePanel_) self->palettePanel_->refreshModeButton();
  }
  self->isSaving_ = false;
}

QCoro::Task<> PresentDrawController::runFeedback(QPointer<PresentDrawController> self,
                                                 FeedbackSender sender,
                                                 std::vector<Annotation> annotations, QString dir,
                                                 std::optional<QString> title) {
  co_await sender(std::move(annotations), std::move(dir), std::move(title));
  if (self) self->isSaving_ = false;
}

void PresentDrawController::removeSelectedOrLast() {
  const auto marks = model_->annotations();
  std::optional<QUuid> target = model_->selectedAnnotationId();
  if (!target) {
    // Without a selection the newest mark not yet flagged as removed is taken: for A, B and a
    // removed C, that is B.
    auto last = std::find_if(marks.rbegin(), marks.rend(), [](const Annotation& a) { return !a.removed; });
    if (last == marks.rend()) return;
    target = last->id;
  }
  if (!model_->deleteAnnotation(*target)) return;  // a stale selection
  refreshToolbar();
  redrawAll();
}

// A second request while the dialog is open is ignored, and its completion is never called.
void PresentDrawController::pickImage(std::function<void(QImage)> completion) {
  if (isPickingImage_) return;
  isPickingImage_ = true;
  // The dialog sits above the canvases; they let the pointer through while it is up.
  for (auto* window : canvasWindows_) window->setIgnoresMouseEvents(true);
  QPointer<PresentDrawController> self(this);
  imageDialog_([self, completion = std::move(completion)](QImage image) {
    if (!self) return;
    self->isPickingImage_ = false;
    // Mouse handling is restored from the model's current mode, not from a remembered value. This
    // comes before the completion, which also runs with a null image after a cancel.
    self->applyMode();
    if (completion) completion(image);
  });
}

void PresentDrawController::load(const PresentSessionBundle& bundle,
                                 const std::optional<QString>& imageBaseDir, bool enterReview) {
  PresentSessionFiles::Drawing drawing =
      PresentSessionFiles::readDrawing(bundle, imageBaseDir, PresentSessionCodec::currentDisplays());
  // show() clears the model, the folder and the review state, so it has to run before the loaded
  // values are set.
  if (!isActive()) show();
  model_->load(std::move(drawing.annotations), std::move(drawing.timestampsMs));
  model_->setMode(DrawMode::draw);
  // With a folder, a later save in review sends feedback there. Without one, it stores a new
  // drawing first.
  loadedSessionDir_ = imageBaseDir;
  reviewName_ = drawing.name;
  model_->setReviewing(enterReview);
  if (enterReview) model_->setCurrentTool(AnnotationTool::text);
  applyMode();
  refreshToolbar();
  redrawAll();
}

void PresentDrawController::loadSession(const QString& dir) {
  const SessionFile::Read record = SessionFile::read(dir, PresentSessionFiles::record(), SessionFile::Kind::record);
  std::optional<PresentSessionBundle> bundle;
  if (record) bundle = PresentSessionBundle::decode(record.bytes);
  // An unreadable file and undecodable content both end here. The drawing on screen is untouched,
  // because load has not been called.
  if (!bundle) {
    ToastWindow::showRich(loadFailureTitle(), std::nullopt, std::nullopt, kLoadFailureToastSeconds);
    return;
  }
  load(*bundle, dir, false);
}

}  // namespace vm
