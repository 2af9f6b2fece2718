#pragma once
#include <QRectF>
#include <QString>

namespace vm {

// The front-most window when a person's snapshot was taken.
struct WindowContext {
  QString appName;
  QString title;   // empty when the application had no front window
  QRectF bounds;   // global points; all zero when unknown

  bool operator==(const WindowContext&) const = default;
};

}  // namespace vm
