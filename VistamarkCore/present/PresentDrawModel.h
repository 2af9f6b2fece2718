#pragma once
// The drawing state of present-and-draw mode: the marks on the live screen, the current tool,
// colour and stroke width, the selection, whether the canvases take the mouse, whether the person
// is reviewing an agent's drawing, and the creation time of every mark.
//
// One instance, owned by the present-draw controller and shared with every canvas and the
// toolbar, whose markup palette edits it as a MarkupStateStore. A plain object without change
// notification: whoever writes asks the controller to refresh the toolbar and redraw. Main
// thread only; background saves get copies of annotations() and timestampsMs(), never the model.
//
// Marks are values: annotations() returns a copy; write changes back with updateAnnotation() or
// setAnnotations(). A timestamp may be missing for a mark (loaded without one, or written in
// with setAnnotations()). A selected id that is no longer in the list counts as no selection.
#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Annotation.h"
#include "core/AnnotationTool.h"
#include "core/Color.h"
#include "core/MarkupStateStore.h"
#include "present/DrawMode.h"
#include "present/PresentSessionCodec.h"

namespace vm {

class PresentDrawModel : public MarkupStateStore {
 public:
  static constexpr double kDefaultStrokeWidth = 6.0;

  // Drawing mode, not reviewing, the arrow tool, the default markup colour, width 6, no marks.
  PresentDrawModel();

  DrawMode mode() const { return mode_; }
  void setMode(DrawMode mode) { mode_ = mode; }
  void toggleMode();
  bool isReviewing() const { return isReviewing_; }
  void setReviewing(bool reviewing) { isReviewing_ = reviewing; }

  // MarkupStateStore: plain field accessors without side effects.
  AnnotationTool currentTool() const override { return currentTool_; }
  void setCurrentTool(AnnotationTool tool) override { currentTool_ = tool; }
  Color markupColor() const override { return markupColor_; }
  void setMarkupColor(const Color& color) override { markupColor_ = color; }
  double markupStrokeWidth() const override { return markupStrokeWidth_; }
  void setMarkupStrokeWidth(double width) override { markupStrokeWidth_ = width; }
  std::optional<QUuid> selectedAnnotationId() const override { return selectedAnnotationId_; }
  void setSelectedAnnotationId(std::optional<QUuid> id) override { selectedAnnotationId_ = id; }
  // Stacking order: the first is drawn first (bottom), the last on top.
  std::vector<Annotation> annotations() const override { return annotations_; }
  void setAnnotations(std::vector<Annotation> annotations) override {
    annotations_ = std::move(annotations);
  }

  const TimestampMap& timestampsMs() const { return timestampsMs_; }

  // The clock of new marks' timestamps; the shared Clock unless a test fixes it.
  void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

  // Counts every clear() and load(): a save that started under one drawing compares it when it
  // finishes and leaves alone whatever drawing is up by then.
  uint64_t generation() const { return generation_; }

  // No marks, no timestamps, no selection; mode, review, tool, colour and width stay.
  void clear();
  // Replaces marks and timestamps wholesale and clears the selection.
  void load(std::vector<Annotation> annotations, TimestampMap timestampsMs);
  // Appends on top, stamps it with now() in whole milliseconds and selects it.
  void addAnnotation(const Annotation& annotation);
  // Replaces the first mark with the same id in place; nothing when there is none. Timestamps
  // and selection stay.
  void updateAnnotation(const Annotation& annotation);
  // Removes every mark with the id and its timestamp; the selection is cleared only if it was
  // that id.
  void removeAnnotation(const QUuid& id);
  // Deletes the first mark with the id as ReviewRules::deletion() says: while reviewing, a mark
  // that is not a review comment is flagged removed and unselected; otherwise it is removed.
  // Returns whether a mark with that id existed.
  bool deleteAnnotation(const QUuid& id);

 private:
  DrawMode mode_ = DrawMode::draw;
  bool isReviewing_ = false;
  AnnotationTool currentTool_ = AnnotationTool::arrow;
  Color markupColor_;
  double markupStrokeWidth_ = kDefaultStrokeWidth;
  std::optional<QUuid> selectedAnnotationId_;
  std::vector<Annotation> annotations_;
  TimestampMap timestampsMs_;
  std::function<QDateTime()> now_;
  uint64_t generation_ = 0;
};

}  // namespace vm
