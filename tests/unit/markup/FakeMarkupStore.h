/*
 * Stands in for the real state store so that palette tests can run without the rest of the
 * program. The overrides read and write public fields, so a test can also set a field directly,
 * which bypasses the write counter and tells no widget about the change.
 */
#pragma once
// A plain in-memory store whose writes the tests can count.
#include "core/MarkupColors.h"
#include "core/MarkupStateStore.h"

namespace markup_test {

class FakeMarkupStore : public vm::MarkupStateStore {
 public:
  vm::AnnotationTool currentTool() const override { return tool; }
  void setCurrentTool(vm::AnnotationTool t) override { tool = t; }
  vm::Color markupColor() const override { return color; }
  void setMarkupColor(const vm::Color& c) override { color = c; }
  double markupStrokeWidth() const override { return strokeWidth; }
  void setMarkupStrokeWidth(double w) override { strokeWidth = w; }
  std::optional<QUuid> selectedAnnotationId() const override { return selected; }
  void setSelectedAnnotationId(std::optional<QUuid> id) override { selected = id; }
  std::vector<vm::Annotation> annotations() const override { return list; }
  // Counts calls and not differences: replacing the list with an equal one still adds one.
  void setAnnotations(std::vector<vm::Annotation> l) override {
    list = std::move(l);
    ++annotationWrites;
  }

  vm::AnnotationTool tool = vm::AnnotationTool::region;
  vm::Color color = vm::MarkupColors::defaultColor();
  double strokeWidth = 6.0;
  std::optional<QUuid> selected;
  std::vector<vm::Annotation> list;
  int annotationWrites = 0;
};

}  // namespace markup_test
