/*
 * Turns a recording target into a name, a line of text and a size, with one branch for each kind
 * of target. Windows and displays are searched in the current lists, while a region is described
 * from its own rectangle. A target that is not found raises no error here: its size stays 0x0 and
 * the text is built all the same.
 */
#include "recording/RecordingTargetLabel.h"

#include "core/SessionNaming.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"

namespace vm {

RecordingTargetLabel RecordingTargetLabel::of(const RecordingTarget& target) {
  RecordingTargetLabel label;
  switch (target.kind) {
    case RecordingTarget::Kind::window: {
      label.appName = SessionNaming::singleLine(target.appName);
      QString title = QStringLiteral("Unknown");
      // The search goes by application name and can return several windows, so the id picks the
      // right one. Without a match the text ends in "Unknown (0x0)".
      for (const WindowInfo& window : WindowDiscovery::findWindows(target.appName)) {
        if (window.windowId != target.windowId) continue;
        title = SessionNaming::singleLine(window.windowTitle);
        label.width = window.width;
        label.height = window.height;
        break;
      }
      label.text = label.appName + QStringLiteral(" — ") + title +
                   QStringLiteral(" (%1x%2)").arg(label.width).arg(label.height);
      break;
    }
    case RecordingTarget::Kind::fullScreen: {
      label.appName = QStringLiteral("Full Screen");
      for (const PlatformDisplay& display : DisplayProvider::shared()->displays()) {
        if (display.id != target.displayId) continue;
        label.width = display.pixelSize.width();
        label.height = display.pixelSize.height();
      }
      label.text = QStringLiteral("Full Screen (%1x%2)").arg(label.width).arg(label.height);
      break;
    }
    case RecordingTarget::Kind::region: {
      label.appName = QStringLiteral("Region");
      // The same conversion as the frame source makes when it opens a region, so both give one
      // size for one rectangle.
      label.width = truncToInt(target.rect.width());
      label.height = truncToInt(target.rect.height());
      label.text = QStringLiteral("Region (%1x%2)").arg(label.width).arg(label.height);
      break;
    }
  }
  return label;
}

}  // namespace vm
