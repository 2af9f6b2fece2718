/*
 * Holds the regions, shapes, modes and selections of annotate mode and announces changes by
 * signal. Setters that affect a neighbouring mode or selection settle it in the same call, so
 * views need no rules of their own. Regions and shapes are found by id, while a region's number
 * and colour follow from its place in the list. Opening the overlay advances the pass counter, and
 * a submit's late results are accepted only while that counter still matches.
 */
#include "annotate/MarkerManager.h"

#include "annotate/SnapshotSubmitter.h"

#include <QCoreApplication>

#include <algorithm>

#include "core/MarkerPalette.h"
#include "core/MarkupColors.h"
#include "core/Preferences.h"
#include "platform/Geometry.h"

namespace vm {
namespace {
constexpr const char* kImageModeKey = "ImageMode";
}

// The submitter gets a reference to this object before the constructor is done. It is the last
// member declared, so every other field is already initialized by then, and it is also the first
// member destroyed.
MarkerManager::MarkerManager(StorageManager& storage, Preferences& preferences, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      markupColor_(MarkupColors::defaultColor()),
      submitter_(std::make_unique<SnapshotSubmitter>(*this, storage)) {}

// Defined here because the unique_ptr needs the full SnapshotSubmitter type to delete it, and the
// header only declares the name.
MarkerManager::~MarkerManager() = default;

bool MarkerManager::isSubmitting() const { return submitter_->isSubmitting(); }

void MarkerManager::applySubmitAttribution(const std::vector<Marker>& markers,
                                           const std::vector<Annotation>& annotations,
                                           uint64_t pass) {
  // A new pass has its own regions; the submitted ones are gone from the state.
  if (pass != pass_) return;
  // Matched by id, since regions may have been added, removed or renumbered during the submit.
  // Only the attribution is copied; rectangle, label, number and colour keep their present values.
  for (Marker& target : markers_) {
    for (const Marker& source : markers) {
      if (source.id != target.id) continue;
      target.windowRelativeRect = source.windowRelativeRect;
      target.windowAppName = source.windowAppName;
      target.windowBounds = source.windowBounds;
      target.displayId = source.displayId;
      target.displayBounds = source.displayBounds;
      target.recognizedText = source.recognizedText;
    }
  }
  for (Annotation& target : annotations_) {
    for (const Annotation& source : annotations) {
      if (source.id != target.id) continue;
      target.regionIndex = source.regionIndex;
      target.displayId = source.displayId;
    }
  }
  Q_EMIT markersChanged();
  Q_EMIT annotationsChanged();
}

// Takes the list as it is, without renumbering: the caller supplies numbers and colours that fit
// the order.
void MarkerManager::setMarkers(std::vector<Marker> markers) {
  markers_ = std::move(markers);
  Q_EMIT markersChanged();
}

void MarkerManager::setOverlayActive(bool active) {
  // Closing leaves the counter alone, so a submit that finishes after the overlay has closed can
  // still write its results back.
  if (active) ++pass_;
  isOverlayActive_ = active;
  Q_EMIT overlayActiveChanged(active);
}

void MarkerManager::setSpotlightMode(bool on) {
  spotlightMode_ = on;
  Q_EMIT spotlightModeChanged(on);
}

// The bare assignment shared by the image and text mode switches. It leaves text mode alone; the
// callers settle that.
void MarkerManager::assignImageMode(bool on) {
  imageMode_ = on;
  Q_EMIT imageModeChanged(on);
  preferences_.setBool(kImageModeKey, on);  // best effort
}

void MarkerManager::setMarkupMode(bool on) {
  markupMode_ = on;
  if (on) {
    // A drawing tool that is already chosen stays; only the region tool has no place in markup
    // mode.
    if (currentTool_ == AnnotationTool::region) setCurrentTool(AnnotationTool::select);
  } else {
    setCurrentTool(AnnotationTool::region);
    setSelectedAnnotationId(std::nullopt);
  }
  Q_EMIT markupModeChanged(on);
}

void MarkerManager::setCurrentTool(AnnotationTool tool) {
  currentTool_ = tool;
  // Region and shape selections exclude each other by tool: the region tool drops the selected
  // shape, any other tool drops the selected region.
  if (tool == AnnotationTool::region)
    selectedAnnotationId_.reset();
  else
    selectedMarkerId_.reset();
  Q_EMIT currentToolChanged(tool);
  Q_EMIT selectionChanged();
}

void MarkerManager::setMarkupColor(const Color& color) {
  markupColor_ = color;
  Q_EMIT markupStyleChanged();
}

void MarkerManager::setMarkupStrokeWidth(double width) {
  markupStrokeWidth_ = width;
  Q_EMIT markupStyleChanged();
}

void MarkerManager::setSelectedAnnotationId(std::optional<QUuid> id) {
  selectedAnnotationId_ = id;
  Q_EMIT selectionChanged();
}

void MarkerManager::setSelectedMarkerId(std::optional<QUuid> id) {
  selectedMarkerId_ = id;
  Q_EMIT selectionChanged();
}

void MarkerManager::setCurrentSendTarget(std::optional<SendTarget> t) {
  currentSendTarget_ = std::move(t);
  Q_EMIT currentSendTargetChanged();
}

void MarkerManager::setLastSendOutcome(std::optional<SendOutcome> o) { lastSendOutcome_ = o; }

void MarkerManager::setAnnotations(std::vector<Annotation> annotations) {
  annotations_ = std::move(annotations);
  Q_EMIT annotationsChanged();
}

void MarkerManager::addAnnotation(const Annotation& annotation) {
  annotations_.push_back(annotation);
  // A new shape is selected at once, so it can be edited straight after drawing.
  selectedAnnotationId_ = annotation.id;
  Q_EMIT annotationsChanged();
  Q_EMIT selectionChanged();
}

// Replaces the whole shape that has this id. An unknown id changes nothing and emits nothing.
void MarkerManager::updateAnnotation(const Annotation& annotation) {
  for (auto& a : annotations_) {
    if (a.id == annotation.id) {
      a = annotation;
      Q_EMIT annotationsChanged();
      return;
    }
  }
}

void MarkerManager::removeAnnotation(const QUuid& id) {
  annotations_.erase(std::remove_if(annotations_.begin(), annotations_.end(),
                                    [&](const Annotation& a) { return a.id == id; }),
                     annotations_.end());
  Q_EMIT annotationsChanged();
  if (selectedAnnotationId_ == id) selectedAnnotationId_.reset();
}

void MarkerManager::setDirectSend(bool on) {
  directSendMode_ = on;
  Q_EMIT directSendModeChanged(on);
  // Direct send and text mode exclude each other, but image mode may stay on beside direct send.
  // The second signal is sent only if text mode really was on.
  if (on && ocrMode_) {
    ocrMode_ = false;
    Q_EMIT ocrModeChanged(false);
  }
}

void MarkerManager::setOcrMode(bool on) {
  ocrMode_ = on;
  Q_EMIT ocrModeChanged(on);
  if (on) {
    // Text mode excludes both others. Going through assignImageMode also stores the false, so the
    // remembered image mode is off from then on.
    directSendMode_ = false;
    Q_EMIT directSendModeChanged(false);
    assignImageMode(false);
  }
}

void MarkerManager::setImageMode(bool on) {
  assignImageMode(on);
  if (on && ocrMode_) {
    ocrMode_ = false;
    Q_EMIT ocrModeChanged(false);
  }
}

void MarkerManager::restoreImageMode() {
  // A value that was never stored counts as off. Assigning it writes the same value back, which
  // does no harm.
  bool stored = preferences_.boolValue(kImageModeKey).value_or(false);
  assignImageMode(stored);
  if (stored && ocrMode_) {
    ocrMode_ = false;
    Q_EMIT ocrModeChanged(false);
  }
}

Marker MarkerManager::addMarker(const QRectF& rect, const QString& label) {
  const auto& border = MarkerPalette::border();
  Marker marker;
  marker.id = QUuid::createUuid();
  // A region dragged up or to the left has a negative width or height; normalizing keeps the rule
  // that sizes are never negative.
  marker.rect = rect.normalized();
  marker.label = label;
  // Both are taken before the push: with two regions present the new one gets number 3 and palette
  // entry 2. The colours start over when the palette runs out.
  marker.index = int(markers_.size()) + 1;
  marker.color = border[markers_.size() % border.size()];
  markers_.push_back(marker);
  Q_EMIT markersChanged();
  // A copy: later changes to the region go through the manager by its id.
  return marker;
}

void MarkerManager::updateLabel(const QUuid& id, const QString& label) {
  for (auto& m : markers_) {
    if (m.id == id) {
      m.label = label;
      Q_EMIT markersChanged();
      return;
    }
  }
}

// Closes the gap after a removal: of regions 1, 2 and 3 without the second, the third becomes 2
// and takes the second colour. Ids stay, so references by id still hold.
void MarkerManager::renumber() {
  const auto& border = MarkerPalette::border();
  for (size_t p = 0; p < markers_.size(); ++p) {
    markers_[p].index = int(p) + 1;
    markers_[p].color = border[p % border.size()];
  }
}

void MarkerManager::removeMarker(const QUuid& id) {
  markers_.erase(std::remove_if(markers_.begin(), markers_.end(),
                                [&](const Marker& m) { return m.id == id; }),
                 markers_.end());
  renumber();
  Q_EMIT markersChanged();
}

// Empties regions, shapes and both selections; modes, tool and style stay for the next use.
void MarkerManager::clearAll() {
  markers_.clear();
  Q_EMIT markersChanged();
  annotations_.clear();
  Q_EMIT annotationsChanged();
  selectedAnnotationId_.reset();
  selectedMarkerId_.reset();
}

std::optional<int> MarkerManager::resolveRegionIndex(const Annotation& annotation,
                                                     const std::vector<Marker>& markers) {
  QPointF p = annotation.anchorForRegion();
  // Where regions overlap, the earliest in the list wins. A shape anchored outside all of them has
  // no region.
  for (const auto& m : markers) {
    if (rectContains(m.rect, p)) return m.index;
  }
  return std::nullopt;
}

}  // namespace vm
