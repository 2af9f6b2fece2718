#pragma once
// The one state of annotate mode: regions, markup, the mode switches, the markup tool, colour and
// width, the selections, the send target and the outcome of the last direct send. The rules that
// make modes exclude each other live here, so every view follows them by the signals alone.
// Built once by the application (Vistamark/) and handed to the overlay and the shell.
// Lives on the main thread; every change of a published field emits its signal. Submitting this
// state is SnapshotSubmitter's work.
#include <QObject>
#include <QRectF>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "annotate/Marker.h"
#include "core/Annotation.h"
#include "core/AnnotationTool.h"
#include "core/Color.h"
#include "core/MarkupStateStore.h"
#include "core/SendOutcome.h"
#include "core/SendTarget.h"

namespace vm {

class Preferences;
class SnapshotSubmitter;
class StorageManager;

class MarkerManager : public QObject, public MarkupStateStore {
  Q_OBJECT
 public:
  // Submits write their sessions into `storage`; image mode is remembered in `preferences`. Both
  // outlive the state.
  MarkerManager(StorageManager& storage, Preferences& preferences, QObject* parent = nullptr);
  ~MarkerManager() override;

  // --- published fields ---
  const std::vector<Marker>& markers() const { return markers_; }
  void setMarkers(std::vector<Marker> markers);
  bool isOverlayActive() const { return isOverlayActive_; }
  // Opening the overlay (true) starts a new pass.
  void setOverlayActive(bool active);
  bool spotlightMode() const { return spotlightMode_; }
  void setSpotlightMode(bool on);
  bool ocrMode() const { return ocrMode_; }
  bool imageMode() const { return imageMode_; }
  // Publishes, then stores the value under "ImageMode".
  void assignImageMode(bool on);
  bool directSendMode() const { return directSendMode_; }
  bool markupMode() const { return markupMode_; }
  // On: the region tool gives way to select. Off: back to the region tool, no shape selected.
  void setMarkupMode(bool on);

  // --- markup state (what a markup palette edits) ---
  AnnotationTool currentTool() const override { return currentTool_; }
  // Applies the selection rule on every assignment, also when the tool does not change.
  void setCurrentTool(AnnotationTool tool) override;
  Color markupColor() const override { return markupColor_; }
  void setMarkupColor(const Color& color) override;
  double markupStrokeWidth() const override { return markupStrokeWidth_; }
  void setMarkupStrokeWidth(double width) override;
  std::optional<QUuid> selectedAnnotationId() const override { return selectedAnnotationId_; }
  void setSelectedAnnotationId(std::optional<QUuid> id) override;
  std::vector<Annotation> annotations() const override { return annotations_; }
  void setAnnotations(std::vector<Annotation> annotations) override;

  std::optional<QUuid> selectedMarkerId() const { return selectedMarkerId_; }
  void setSelectedMarkerId(std::optional<QUuid> id);
  std::optional<SendTarget> currentSendTarget() const { return currentSendTarget_; }
  void setCurrentSendTarget(std::optional<SendTarget> target);
  std::optional<SendOutcome> lastSendOutcome() const { return lastSendOutcome_; }
  void setLastSendOutcome(std::optional<SendOutcome> outcome);
  double spotlightSigma() const { return spotlightSigma_; }

  // --- operations ---
  void addAnnotation(const Annotation& annotation);
  void updateAnnotation(const Annotation& annotation);
  void removeAnnotation(const QUuid& id);
  void setDirectSend(bool on);
  void setOcrMode(bool on);
  void setImageMode(bool on);
  void restoreImageMode();
  Marker addMarker(const QRectF& rect, const QString& label);
  void updateLabel(const QUuid& id, const QString& label);
  void removeMarker(const QUuid& id);
  void clearAll();

  // The submit pipeline of this state (capture, files, delivery); see SnapshotSubmitter.
  SnapshotSubmitter& submitter() { return *submitter_; }
  bool isSubmitting() const;

  // Counts the overlay's openings: a submit's results belong to the pass it started in.
  uint64_t pass() const { return pass_; }
  // Writes a submit's window, display and text attribution into the markers and annotations
  // with the same ids, as long as the state is still in `pass`.
  void applySubmitAttribution(const std::vector<Marker>& markers,
                              const std::vector<Annotation>& annotations, uint64_t pass);

  // The index of the first region whose rectangle holds the annotation's anchor point.
  static std::optional<int> resolveRegionIndex(const Annotation& annotation,
                                               const std::vector<Marker>& markers);

 Q_SIGNALS:
  void markersChanged();
  void overlayActiveChanged(bool active);
  void spotlightModeChanged(bool on);
  void ocrModeChanged(bool on);
  void imageModeChanged(bool on);
  void directSendModeChanged(bool on);
  void annotationsChanged();
  void markupModeChanged(bool on);
  void currentToolChanged(vm::AnnotationTool tool);
  // The colour or stroke width for new shapes.
  void markupStyleChanged();
  // The selected region or shape.
  void selectionChanged();
  void currentSendTargetChanged();

 private:
  void renumber();

  Preferences& preferences_;
  std::vector<Marker> markers_;
  bool isOverlayActive_ = false;
  bool spotlightMode_ = false;
  bool ocrMode_ = false;
  bool imageMode_ = false;
  bool directSendMode_ = false;
  std::vector<Annotation> annotations_;
  bool markupMode_ = false;
  AnnotationTool currentTool_ = AnnotationTool::region;
  std::optional<QUuid> selectedAnnotationId_;
  std::optional<QUuid> selectedMarkerId_;
  Color markupColor_;
  double markupStrokeWidth_ = 6.0;
  std::optional<SendTarget> currentSendTarget_;
  std::optional<SendOutcome> lastSendOutcome_;
  double spotlightSigma_ = 18.0;

  uint64_t pass_ = 0;  // counts the overlay's openings
  std::unique_ptr<SnapshotSubmitter> submitter_;
};

}  // namespace vm
