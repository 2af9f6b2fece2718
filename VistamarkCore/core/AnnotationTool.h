#pragma once
// The tools a markup palette offers: selecting, drawing marker regions, and one per shape kind.
#include <QString>

#include <optional>
#include <vector>

#include "core/Annotation.h"

namespace vm {

// Raw values equal the case names. Declaration order is the order of allAnnotationTools() and of
// the palette's button tags (select 0 ... image 7).
enum class AnnotationTool { select, region, arrow, box, ellipse, highlight, text, image };

const std::vector<AnnotationTool>& allAnnotationTools();
QString rawValue(AnnotationTool tool);
// Exact, case-sensitive match of a raw value, else no value.
std::optional<AnnotationTool> annotationToolFromRawValue(const QString& text);
// The shape kind a tool draws; none for `select` and `region`.
std::optional<Annotation::Kind> annotationKind(AnnotationTool tool);

}  // namespace vm
