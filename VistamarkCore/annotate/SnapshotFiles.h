#pragma once
// File names of a snapshot session folder, shared by the submit, the manifest and delivery.
#include <QString>
#include <QStringList>

#include <cstdint>

#include "annotate/SubmitResult.h"

namespace vm {

class SnapshotFiles {
 public:
  SnapshotFiles() = delete;

  static QString manifest() { return QStringLiteral("SESSION.md"); }
  static QString ocrText() { return QStringLiteral("ocr.txt"); }
  // "region-<index>.png".
  static QString regionImage(int index);
  // "display-annotated.png" when the regions lie on one display, else
  // "display-annotated-<display id>.png".
  static QString displayImage(uint32_t displayId, bool severalDisplays);
  // Whether the result's regions with a display lie on two or more displays.
  static bool hasSeveralDisplays(const SubmitResult& result);
  // The annotated display image of one capture of the result.
  static QString displayImage(const SubmitResult& result, const CaptureWithMarkers& capture);
  // One name per capture, in capture order; "display-annotated.png" alone without captures.
  static QStringList displayImages(const SubmitResult& result);
};

}  // namespace vm
