#pragma once
// The markup state of one mode as a palette sees it: current tool, colour and stroke width, the
// selection and the shapes. Annotate mode's state and the present-and-draw model implement it;
// a palette holds a shared pointer to its store. Main thread only.
#include <QUuid>

#include <optional>
#include <vector>

#include "core/Annotation.h"
#include "core/AnnotationTool.h"
#include "core/Color.h"

namespace vm {

class MarkupStateStore {
 public:
  virtual ~MarkupStateStore() = default;

  // The tool that pointer input uses next.
  virtual AnnotationTool currentTool() const = 0;
  virtual void setCurrentTool(AnnotationTool tool) = 0;
  // Colour given to new shapes. The palette marks a preset as current only when this is a copy
  // of that preset (Color::isSameObject).
  virtual Color markupColor() const = 0;
  virtual void setMarkupColor(const Color& color) = 0;
  // Stroke width given to new shapes, in points.
  virtual double markupStrokeWidth() const = 0;
  virtual void setMarkupStrokeWidth(double width) = 0;
  virtual std::optional<QUuid> selectedAnnotationId() const = 0;
  virtual void setSelectedAnnotationId(std::optional<QUuid> id) = 0;
  // The shapes, oldest first. To change one in place, read the list, change the element and
  // write the list back.
  virtual std::vector<Annotation> annotations() const = 0;
  virtual void setAnnotations(std::vector<Annotation> annotations) = 0;
};

}  // namespace vm
