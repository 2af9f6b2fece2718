#pragma once
// The canvas of one overlay panel: draws the regions, markup, crosshair, instructions and the
// toolbar of its screen, and turns the person's pointer and keys into changes of the annotate
// state (MarkerManager). Every screen's canvas follows that state through its signals, so all
// show the same, each in its own coordinates.
//
// View coordinates are the widget's own (points, origin top-left, y down); the state holds
// global points (origin top-left of the primary display, y down). A view point plus the panel's
// display origin is the global point. Main thread only.
#include <QIcon>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

#include "widgets/AnnotationTextPopover.h"
#include "annotate/Marker.h"
#include "annotate/MarkerPopover.h"
#include "annotate/SubmitResult.h"
#include "core/SendOutcome.h"
#include "core/Annotation.h"

class QLabel;

namespace vm {

class FirstMouseButton;
class MarkerManager;
class MarkupPalette;
class OverlayWindow;
class SendTargets;

class OverlayNSView : public QWidget {
  Q_OBJECT

 public:
  // Colours the toolbar and drawing share.
  static QColor systemYellow();
  static QColor offTint();

  // Builds the toolbar and shows the modes now in `markerManager`.
  OverlayNSView(const QRectF& frame, MarkerManager& markerManager, SendTargets& sendTargets,
                OverlayWindow* parentWindow);
  ~OverlayNSView() override;

  // --- conversions between view points and global points ---
  QPointF convertPointToScreen(QPointF p) const;
  QPointF convertPointFromScreen(QPointF g) const;
  // Writes the "glimmerpad: convert viewRect=" line.
  QRectF convertToScreen(const QRectF& r) const;
  QRectF convertFromScreen(const QRectF& r) const;

  // --- mode switches (write MarkerManager; every canvas follows its signals) ---
  void setMarkup(bool on);
  void setOcr(bool on);
  void setImage(bool on);
  void setSend(bool on);
  void spotlightTapped();
  void cancelTapped();
  void submitTapped() { doSubmit(); }
  void imageTapped();
  void markupTapped();
  void ocrTapped();
  void sendTapped();

  // --- refreshes (toolbar of this screen), run by the state's signals ---
  void refreshSpotlightUI(bool on);
  void refreshOcrUI(bool on);
  void refreshImageUI(bool on);
  void refreshSendUI(bool on);
  void refreshMarkupUI(bool on);

  // Runs the submit; returns at once. Nothing without markers. An open note is saved first.
  void doSubmit();

  // What the submit action reads when it starts; its toast reports these, not later values.
  struct SubmitSnapshot {
    int markerCount = 0;
    bool ocrMode = false;
    bool directSendMode = false;
    std::optional<QString> targetName;
    bool imageMode = false;
  };
  struct SubmitToast {
    QString title;
    QString subtitle;
    QString icon;
  };
  // The toast that reports a finished submit.
  static SubmitToast submitToast(const SubmitSnapshot& snapshot, const SubmitResult& result,
                                 const std::optional<SendOutcome>& outcome);
  // The notice of a submit that reads text and still works a second after its captures.
  static QString readingTextTitle();
  static QString readingTextSubtitle(int regionCount);

  void showLabelPopover(const Marker& marker, QPointF point);
  void showTextPopover(const Annotation& annotation, QPointF point);

  // --- what tests and the drawing read ---
  OverlayWindow* parentWindow() const { return parentWindow_; }
  MarkerManager& markerManager() const { return markerManager_; }
  std::optional<QPointF> dragStart() const { return dragStart_; }
  std::optional<QRectF> currentRect() const { return currentRect_; }
  std::optional<Annotation> draftAnnotation() const { return draftAnnotation_; }
  std::optional<QUuid> movingMarkerId() const { return movingMarkerId_; }
  std::optional<Annotation::Handle> activeMarkerHandle() const { return activeMarkerHandle_; }
  std::optional<QUuid> movingAnnotationId() const { return movingAnnotationId_; }
  std::optional<Annotation::Handle> activeHandle() const { return activeHandle_; }
  MarkerPopover* activePopover() const { return activePopover_; }
  AnnotationTextPopover* activeTextPopover() const { return activeTextPopover_; }
  FirstMouseButton* submitButton() const { return submitButton_; }
  FirstMouseButton* imageButton() const { return imageButton_; }
  FirstMouseButton* markupButton() const { return markupButton_; }
  FirstMouseButton* spotlightButton() const { return spotlightButton_; }
  FirstMouseButton* ocrButton() const { return ocrButton_; }
  FirstMouseButton* sendButton() const { return sendButton_; }
  QLabel* sendHintLabel() const { return sendHintLabel_; }
  QWidget* bottomBar() const { return bottomBar_; }
  MarkupPalette* markupPalette() const { return markupPalette_; }

  // The instruction pill's text for the current state.
  QString instructionText() const;
  // Hit tests (global points, view points).
  std::optional<std::pair<QUuid, std::optional<Annotation::Handle>>> markerHitTest(QPointF g) const;
  std::optional<Marker> markerAtPoint(QPointF p) const;
  std::optional<Annotation> annotationAtScreenPoint(QPointF g) const;

 Q_SIGNALS:
  // Cancel (the button or Escape): the overlay's owner clears the pass and closes the overlay.
  void cancelRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupButtons();
  void layOutToolbar();
  void setToggle(FirstMouseButton* button, const QString& title, const QColor& tint);
  void followState();

  // Input.
  void leftMouseDown(QPointF p);
  void leftMouseDragged(QPointF p);
  void leftMouseUp();
  void rightMouseDown(QPointF p);
  void handleMarkupMouseDown(QPointF p);
  void handleMarkupMouseDragged(QPointF p);
  void handleMarkupMouseUp();
  void handleRegionMoveDragged(QPointF p);
  void deleteLast();
  void cycleSendTarget(bool forward);
  void closePopovers();
  void takeKeyboardForPopover();
  // Gives the canvas the keyboard back a little after a popover closed.
  void scheduleRefocus();

  // Drawing.
  void drawMarker(QPainter& painter, const Marker& marker);
  void drawDimensionLabel(QPainter& painter, const QRectF& rect);
  void drawCrosshair(QPainter& painter);
  void drawInstructions(QPainter& painter);
  std::optional<QIcon> targetIcon();

  MarkerManager& markerManager_;
  SendTargets& sendTargets_;
  QPointer<OverlayWindow> parentWindow_;
  std::optional<QPointF> dragStart_;
  std::optional<QRectF> currentRect_;
  QPointer<MarkerPopover> activePopover_;
  QPointer<AnnotationTextPopover> activeTextPopover_;
  std::optional<QPointF> mousePosition_;
  FirstMouseButton* submitButton_ = nullptr;
  FirstMouseButton* cancelButton_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  MarkupPalette* markupPalette_ = nullptr;
  FirstMouseButton* markupButton_ = nullptr;
  FirstMouseButton* spotlightButton_ = nullptr;
  FirstMouseButton* ocrButton_ = nullptr;
  FirstMouseButton* sendButton_ = nullptr;
  QLabel* sendHintLabel_ = nullptr;
  FirstMouseButton* imageButton_ = nullptr;
  QWidget* divider_ = nullptr;
  std::optional<std::pair<QString, QIcon>> cachedTargetIcon_;
  std::optional<Annotation> draftAnnotation_;
  std::optional<Annotation::Handle> activeHandle_;
  std::optional<QUuid> movingAnnotationId_;
  std::optional<QPointF> moveAnchor_;
  std::optional<Annotation::Handle> activeMarkerHandle_;
  std::optional<QUuid> movingMarkerId_;
  std::optional<QPointF> markerMoveAnchor_;
  bool leftButtonDown_ = false;
};

}  // namespace vm
