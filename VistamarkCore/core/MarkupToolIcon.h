#pragma once
// Icons of the markup palette, drawn here so they look the same on every desktop theme. They are
// templates: black on transparent, tinted by the button that shows them.
#include <QIcon>
#include <QString>

namespace vm {

class MarkupToolIcon {
 public:
  MarkupToolIcon() = delete;
  // The icon for a palette symbol name ("cursorarrow", "crop", "arrow.up.right", "rectangle",
  // "circle", "rectangle.fill", "textformat", "photo"); any other name gives a question mark.
  static QIcon symbol(const QString& name);
  // A 24 x 24 icon with one horizontal line from (4, 12) to (20, 12), round caps, `lineWidth` wide.
  static QIcon strokeLine(double lineWidth);
  // Natural size of the symbol icons, in points.
  static constexpr int kSymbolSize = 20;
};

}  // namespace vm
