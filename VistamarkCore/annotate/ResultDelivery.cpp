/*
 * Turns a finished submit into something the person can paste, through the clipboard alone or
 * through a direct send to another application. copyToClipboard chooses between recognized text,
 * the summary and one image; runDirectSend first hands the region crops to DirectSend::send and
 * then leaves a fallback on the clipboard, so its clipboard writes must stay after the await. Both
 * paths share the summary builder and writeImageToClipboard, which turns to the summary when it
 * finds no picture. The functions keep no state of their own between calls.
 */
#include "annotate/ResultDelivery.h"

#include <QDir>
#include <QImage>
#include <QStringList>

#include <algorithm>

#include "annotate/SnapshotFiles.h"
#include "annotate/SnapshotManifest.h"
#include "core/DirectSend.h"
#include "core/StorageManager.h"
#include "platform/Clipboard.h"

namespace vm {
namespace {

// Ends in its own newline, so both text builders append it as it stands. They add it when the
// result has any annotation, even one without a region, which gets no markup suffix on a region
// line.
const QString kMarkupNoteLine = QStringLiteral(
    "Note: arrows, boxes, ellipses, highlights, and text in these images are user annotations "
    "added with Glimmerpad \u2014 not part of the captured UI.\n");

QString sessionDirOf(const StorageManager& storage, const SubmitResult& result) {
  return storage.sessionDir(result.sessionId);
}

// Empty for a region without markup, so callers can append it unconditionally. With a note, region
// 2 ends in " — markup: arrow; text "Fix"".
QString markupSuffix(const std::map<int, QString>& notes, int index) {
  auto note = notes.find(index);
  if (note == notes.end()) return {};
  return QStringLiteral(" \u2014 markup: ") + note->second;
}

void writeText(const QString& text) {
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  clipboard->setText(text);
}

}  // namespace

QString ResultDelivery::normalClipboardText(const SubmitResult& result, const QString& sessionPath,
                                            bool spotlight) {
  QStringList apps;
  for (const auto& capture : result.captures) {
    // Each application is named once, in order of first appearance: captures of A, B, A give "A,
    // B".
    if (!apps.contains(capture.appName)) apps.append(capture.appName);
  }
  // arg() runs on the literal before the application names are joined on, so a "%1" inside a name
  // is left as it is.
  QString text = QStringLiteral("[Glimmerpad] %1 annotation(s) on ").arg(result.allMarkers.size()) +
                 apps.join(QStringLiteral(", ")) + QLatin1Char('\n');
  // One capture or none gives a single line without an application name. With no captures there is
  // no display id to use, so the plain "display-annotated.png" is named.
  if (result.captures.size() < 2) {
    const QString name = result.captures.empty()
                             ? SnapshotFiles::displayImage(0, false)
                             : SnapshotFiles::displayImage(result, result.captures.front());
    text += QStringLiteral("Screenshot: ") + sessionPath + QLatin1Char('/') + name + QLatin1Char('\n');
  } else {
    for (const auto& capture : result.captures) {
      text += QStringLiteral("Screenshot (") + capture.appName + QStringLiteral("): ") + sessionPath +
              QLatin1Char('/') + SnapshotFiles::displayImage(result, capture) + QLatin1Char('\n');
    }
  }
  text += QStringLiteral("Manifest: ") + sessionPath + QLatin1Char('/') + SnapshotFiles::manifest() +
          QLatin1Char('\n');
  if (spotlight)
    text += QStringLiteral(
        "Privacy: spotlight on \u2014 background blurred; use region crops for detail.\n");
  if (!result.annotations.empty()) text += kMarkupNoteLine;
  const auto notes = SnapshotManifest::markupNotes(result.annotations);
  for (const Marker& m : result.allMarkers) {
    const QString label = m.label.isEmpty() ? QStringLiteral("region") : m.label;
    // The region index, not the list position, ties the bracket, the crop file and the note
    // together: index 2 gives "[2]", "region-2.png" and the note stored under 2.
    text += QStringLiteral("  [") + QString::number(m.index) + QStringLiteral("] ") + label +
            QStringLiteral(" \u2192 ") + sessionPath + QLatin1Char('/') +
            SnapshotFiles::regionImage(m.index) + markupSuffix(notes, m.index) + QLatin1Char('\n');
  }
  return text;
}

QString ResultDelivery::directSendMetadataText(const SubmitResult& result,
                                               const QString& sessionPath,
                                               const SendTarget& target) {
  QString text = QStringLiteral("[Glimmerpad] %1 region(s) sent as images \u2192 ")
                     .arg(result.allMarkers.size()) +
                 target.name + QLatin1Char('\n');
  if (!result.annotations.empty()) text += kMarkupNoteLine;
  text += QStringLiteral("Attached images, in order:\n");
  const auto notes = SnapshotManifest::markupNotes(result.annotations);
  for (size_t position = 0; position < result.allMarkers.size(); ++position) {
    const Marker& m = result.allMarkers[position];
    text += QStringLiteral("  [") + QString::number(position) + QStringLiteral("] ") +
            DirectSend::regionLabel(m.label, m.windowAppName) + markupSuffix(notes, m.index) +
            QLatin1Char('\n');
  }
  if (result.captures.size() < 2) {
    const QString name = result.captures.empty()
                             ? SnapshotFiles::displayImage(0, false)
                             : SnapshotFiles::displayImage(result, result.captures.front());
    text += QStringLiteral("Full screenshot (not attached): {") + sessionPath + QLatin1Char('/') +
            name + QStringLiteral("}\n");
  } else {
    for (const auto& capture : result.captures) {
      text += QStringLiteral("Full screenshot (") + capture.appName +
              QStringLiteral(", not attached): {") + sessionPath + QLatin1Char('/') +
              SnapshotFiles::displayImage(result, capture) + QStringLiteral("}\n");
    }
  }
  text += QStringLiteral("Manifest: {") + sessionPath + QLatin1Char('/') +
          SnapshotFiles::manifest() + QStringLiteral("}\n");
  return text;
}

ResultDelivery::ClipboardImageChoice ResultDelivery::clipboardImageChoice(const SubmitResult& result) {
  // back() is the last marker in list order, not the one with the highest index: markers 1, 3, 2
  // choose the crop of region 2.
  if (!result.allMarkers.empty())
    return ClipboardImageChoice::regionCrop(result.allMarkers.back().index);
  return ClipboardImageChoice::fullDisplay();
}

void ResultDelivery::copyToClipboard(const StorageManager& storage, const SubmitResult& result, bool imageMode,
                                     bool spotlight) {
  // Recognized text wins over both modes. The test is for presence, so a present but empty text
  // still replaces what was on the clipboard.
  if (result.copiedOcrText) {
    writeText(*result.copiedOcrText);
  } else if (!imageMode) {
    const QString sessionPath = storage.displayPath(sessionDirOf(storage, result));
    writeText(normalClipboardText(result, sessionPath, spotlight));
  } else {
    writeImageToClipboard(storage, result, spotlight);
  }
}

void ResultDelivery::writeImageToClipboard(const StorageManager& storage, const SubmitResult& result,
                                           bool spotlight) {
  const QString dir = sessionDirOf(storage, result);
  const auto choice = clipboardImageChoice(result);
  // The picture as it was written, from memory: the clipboard serves its own PNG on request.
  QImage image;
  // A chosen crop that is absent from cropImages leaves the image null. The display capture is not
  // tried instead; the summary text is written further down.
  if (choice.kind == ClipboardImageChoice::Case::regionCrop) {
    if (auto crop = result.cropImages.find(choice.index); crop != result.cropImages.end())
      image = crop->second;
  } else if (!result.captures.empty()) {
    image = result.captures.front().image;
  }
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  if (!image.isNull()) {
    clipboard->setImage(image);
  } else {
    clipboard->setText(
        normalClipboardText(result, storage.displayPath(dir), spotlight));
  }
}

// A coroutine that keeps its own copies of the result, target, paths and driver, because they are
// used after the caller has moved on. The storage is held by reference.
QCoro::Task<SendOutcome> ResultDelivery::runDirectSend(const StorageManager& storage, SubmitResult result,
                                                       SendTarget target,
                                                       QString sessionDir, bool imageMode,
                                                       bool spotlight,
                                                       std::shared_ptr<PasteDriver> driver) {
  const QString sessionPath = storage.displayPath(sessionDir);

  std::vector<Marker> regions = result.allMarkers;
  // Sorts a copy, so the images go out by ascending region index while the result keeps its order
  // for the texts. Markers 3, 1, 2 send crops 1, 2, 3.
  std::stable_sort(regions.begin(), regions.end(),
                   [](const Marker& a, const Marker& b) { return a.index < b.index; });
  std::vector<QImage> images;
  for (const Marker& m : regions) {
    // The crops are copied, not moved, since writeImageToClipboard may look them up in the result
    // again after the send. A region without a crop adds no image.
    if (auto crop = result.cropImages.find(m.index); crop != result.cropImages.end())
      images.push_back(crop->second);
  }

  const DirectSend::Plan plan = DirectSend::plan(target.kind, imageMode);
  std::optional<QString> metadata;
  if (plan.pasteMetadata) metadata = directSendMetadataText(result, sessionPath, target);

  const SendOutcome outcome = co_await DirectSend::send(std::move(images), metadata, target, driver);

  // The fallback depends on the plan. In the metadata case the summary is written when the target
  // was not activated; otherwise the image is written whatever the outcome.
  if (plan.clipboard == DirectSend::Plan::Clipboard::metadata) {
    // When the target took the paste, the metadata text is already on the clipboard.
    if (!outcome.activated) writeText(normalClipboardText(result, sessionPath, spotlight));
  } else {
    writeImageToClipboard(storage, result, spotlight);
  }
  co_return outcome;
}

}  // namespace vm
