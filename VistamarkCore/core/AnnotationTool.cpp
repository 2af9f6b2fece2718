/*
 * Ties each palette tool to its raw name and to the shape kind it draws. Names are written once,
 * in a switch; the reverse lookup runs that switch over the tool list, so both directions agree. A
 * new tool must therefore be added to the list as well as to both switches, or its name will not
 * be found.
 */
#include "core/AnnotationTool.h"

namespace vm {

const std::vector<AnnotationTool>& allAnnotationTools() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<AnnotationTool> tools{
      AnnotationTool::select,  AnnotationTool::region,    AnnotationTool::arrow,
      AnnotationTool::box,     AnnotationTool::ellipse,   AnnotationTool::highlight,
      AnnotationTool::text,    AnnotationTool::image};
  return tools;
}

QString rawValue(AnnotationTool tool) {
  switch (tool) {
    case AnnotationTool::select: return QStringLiteral("select");
    case AnnotationTool::region: return QStringLiteral("region");
    case AnnotationTool::arrow: return QStringLiteral("arrow");
    case AnnotationTool::box: return QStringLiteral("box");
    case AnnotationTool::ellipse: return QStringLiteral("ellipse");
    case AnnotationTool::highlight: return QStringLiteral("highlight");
    case AnnotationTool::text: return QStringLiteral("text");
    case AnnotationTool::image: return QStringLiteral("image");
  }
  // Reached only by a value outside the enum, which gets a null string.
  return {};
}

std::optional<AnnotationTool> annotationToolFromRawValue(const QString& text) {
  for (AnnotationTool tool : allAnnotationTools()) {
    if (rawValue(tool) == text) return tool;
  }
  return std::nullopt;
}

std::optional<Annotation::Kind> annotationKind(AnnotationTool tool) {
  switch (tool) {
    case AnnotationTool::select:
    case AnnotationTool::region: return std::nullopt;
    case AnnotationTool::arrow: return Annotation::Kind::arrow;
    case AnnotationTool::box: return Annotation::Kind::box;
    case AnnotationTool::ellipse: return Annotation::Kind::ellipse;
    case AnnotationTool::highlight: return Annotation::Kind::highlight;
    case AnnotationTool::text: return Annotation::Kind::text;
    case AnnotationTool::image: return Annotation::Kind::image;
  }
  return std::nullopt;
}

}  // namespace vm
